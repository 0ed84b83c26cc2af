#pragma once
// The serial communications calls, with the arguments and results the serial
// component relies on, over Linux ttys. A failed call returns FALSE (or
// INVALID_HANDLE_VALUE, 0, WAIT_FAILED) and leaves its reason for GetLastError
// on the calling thread, and beside it the cause (the errno and its text) for
// lastCommError. No call shows anything to the user; opens, closes, line
// settings and failures go to the developer log varnolt.serial.
//
// "\\.\COMn" names the device given by key "COMn" of section "[Ports]" of the
// settings file when there is one, else /dev/ttyS<n-1>; a number outside 1..9
// names no device. A device "rfc2217://host:port" is a serial port on another
// machine, behind a serial port server (ser2net, a console server) that speaks
// Telnet with COM-PORT-OPTION (RFC 2217): the same calls reach it over the
// network, with the differences said at each call below. An open port is held
// for exclusive use (a second opener gets ERROR_ACCESS_DENIED) and claimed
// with a UUCP lock file; a device that another program holds (its live lock
// file, its open descriptor, its flock) is refused with ERROR_ACCESS_DENIED
// and left untouched, and the cause names the holder. A missing device or one
// that is not a tty gives ERROR_FILE_NOT_FOUND.
//
// Behind each open port a thread of its own reads the device in bulk into the
// port's input queue. The queue starts at 64 KiB (or what SetupComm asked
// for) and grows as a flood needs, up to CommInQueueLimit bytes. The thread
// stops reading while the queue is full at that size, so the device's own
// flow control holds the sender back and no byte is lost, and it stops
// watching a device that hung up (an unplugged adapter), which is reported
// once as CE_IOE. The same thread sends what the port's send queue holds
// (CommQueueWrite) as the device takes it.

#include "platform/comm/error.h"
#include "platform/comm/types.h"

// The most the input queue holds: as much as the receive ring of a TCP link.
constexpr DWORD CommInQueueLimit = 1000000;
// The most the send queue holds: some seconds of the fastest serial line,
// many times what the port's thread sends between two looks of the caller.
constexpr DWORD CommSendQueueLimit = 64 * 1024;

// Opens "\\.\COMn" for overlapped, exclusive use. The line is made raw (8-bit
// clean, no echo, no line editing); its speed and format stay as the device
// had them until SetCommState; both directions are flushed.
HANDLE CreateFileA(LPCSTR FileName, DWORD DesiredAccess, DWORD ShareMode, void* SecurityAttributes,
                   DWORD CreationDisposition, DWORD FlagsAndAttributes, HANDLE TemplateFile);

// Makes the input queue hold at least InQueue bytes. The output queue is the
// device driver's own and keeps its size.
BOOL SetupComm(HANDLE File, DWORD InQueue, DWORD OutQueue);

// Applies the line settings: baud rate (any rate the device takes), 5 to 8
// data bits, parity none/odd/even/mark/space, 1 or 2 stop bits, CTS output
// flow control (fOutxCtsFlow), XON/XOFF in either direction with XonChar and
// XoffChar, DTR and RTS held off, raised or left to the handshake. The
// settings are read back: one the device did not take makes the call fail
// with ERROR_INVALID_PARAMETER, leaving what the device did take; the cause
// names what was asked and what the device holds. Parity
// errors are counted for ClearCommError only while fParity is set.
// Not available on Linux, and done as closely as it can be: DSR output flow
// control and DSR sensitivity (ignored; DTR is raised for the handshake
// modes), RTS_CONTROL_TOGGLE (the driver's RS-485 mode where it has one, else
// RTS stays under the CTS handshake), XonLim/XoffLim (the kernel's own
// thresholds), fErrorChar, fNull, fAbortOnError, fTXContinueOnXoff (ignored).
// A remote port sends the settings to its server and takes what the server
// answers for what it holds: a setting it kept otherwise fails as above. A
// server that takes no serial control (a plain TCP port) fails every
// setting with ERROR_NOT_SUPPORTED, its text naming the server ("lab:7001
// offers no serial control; connected as a plain link"), and passes bytes
// as they are.
BOOL SetCommState(HANDLE File, const DCB* Dcb);

// Raises (SETDTR, SETRTS) or lowers (CLRDTR, CLRRTS) a modem line, or
// starts (SETBREAK) or ends (CLRBREAK) a break: the line held at space.
// Fails where the device has no such line (a pty has no DTR or RTS).
BOOL EscapeCommFunction(HANDLE File, DWORD Func);

// The modem lines coming in: MS_CTS_ON, MS_DSR_ON, MS_RING_ON, MS_RLSD_ON.
// A remote port gives what its server last reported of them.
BOOL GetCommModemStatus(HANDLE File, DWORD* ModemStat);

// Stores the time-outs. Reads always end at once with what is queued, possibly
// nothing (the ReadIntervalTimeout MAXDWORD, 0, 0 setting). A write of n bytes
// gives up after WriteTotalTimeoutMultiplier * n + WriteTotalTimeoutConstant
// ms (no limit when both are 0); what was not sent by then is dropped.
BOOL SetCommTimeouts(HANDLE File, const COMMTIMEOUTS* Timeouts);

// PURGE_TXABORT ends a write that waits; PURGE_TXCLEAR and PURGE_RXCLEAR empty
// the output and input queues, the device's included.
BOOL PurgeComm(HANDLE File, DWORD Flags);

// On success: *Errors (when given) := the CE_ flags gathered since the last
// call, and *Stat (when given) := cbInQue, the bytes that ReadFile can take now,
// and cbOutQue, the bytes still to send: the send queue's and the device's.
// On failure (a handle that is not an open port) both are left as they were.
BOOL ClearCommError(HANDLE File, DWORD* Errors, COMSTAT* Stat);

// Chooses the comm events that WaitCommEvent reports (EV_RXCHAR: bytes landed
// in the input queue; EV_TXEMPTY: the device's output queue ran empty after a
// write). A wait that is outstanding ends with the mask 0.
BOOL SetCommMask(HANDLE File, DWORD EvtMask);

// Events that came while no wait was outstanding are kept and end the next
// wait at once: TRUE with *EvtMask filled in. Otherwise FALSE with
// ERROR_IO_PENDING: the wait goes on; its end fills in *EvtMask and the record
// and signals Overlapped->hEvent. Closing that event, or the port, ends an
// outstanding wait without writing into its record any more. Needs an
// overlapped record with an event.
BOOL WaitCommEvent(HANDLE File, DWORD* EvtMask, OVERLAPPED* Overlapped);

// Takes up to Count bytes from the input queue, never waiting for more; the
// transfer has ended when the call returns (record filled in, event signalled).
BOOL ReadFile(HANDLE File, void* Buffer, DWORD Count, DWORD* Read, OVERLAPPED* Overlapped);

// Sends Count bytes, waiting while the device cannot take them (flow control)
// up to the write time-out; the transfer has ended when the call returns, its
// count being what was sent.
BOOL WriteFile(HANDLE File, const void* Buffer, DWORD Count, DWORD* Written,
               OVERLAPPED* Overlapped);

// Hands up to Count bytes to the port's send queue and returns at once with
// *Queued, how many it took: all of them, or as many as the queue has room
// for (it holds at most CommSendQueueLimit bytes; the caller keeps the rest
// and hands it over once there is room). The port's own thread sends them
// as the device takes them, in order. The bytes at the head of the queue
// wait as long as the device keeps taking: it must take a byte within the
// write time-out of one byte (WriteTotalTimeoutMultiplier +
// WriteTotalTimeoutConstant ms, no limit when both are 0), counted from when
// they reached the head and started again by every byte it takes. A device
// that takes nothing for that long loses everything the queue holds, counted
// for CommSendLost, and the queue takes nothing more until that call has
// told of it. On a device that went away the bytes are taken and lost.
// EV_TXEMPTY comes once the queue and the device are empty.
BOOL CommQueueWrite(HANDLE File, const void* Buffer, DWORD Count, DWORD* Queued);
// What the send queue lost since the last call; all 0 for a closed port.
CommSendLoss CommSendLost(HANDLE File);

// The result of an overlapped operation: TRUE with *Transferred when it ended
// well; FALSE with its error when it failed, or with ERROR_IO_INCOMPLETE when
// it is still going on and Wait is FALSE. With Wait TRUE it waits for the end.
BOOL GetOverlappedResult(HANDLE File, OVERLAPPED* Overlapped, DWORD* Transferred, BOOL Wait);

// An event: manual reset (stays signalled until reset) or auto-reset (a wait
// that sees it signalled resets it). A cheap object in memory; only unnamed
// events.
HANDLE CreateEventA(void* SecurityAttributes, BOOL ManualReset, BOOL InitialState, LPCSTR Name);

// Waits up to Milliseconds (INFINITE: no limit) for the event to be signalled:
// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for a handle that is not an event.
DWORD WaitForSingleObject(HANDLE Handle, DWORD Milliseconds);

// Closes a port (output not yet sent is discarded first, so this never waits
// on flow control; the device is free for others afterwards) or an event.
BOOL CloseHandle(HANDLE Object);

DWORD GetLastError();
void SetLastError(DWORD Code);

// For tests: true while a WaitCommEvent on the port is outstanding.
bool CommWaitOutstanding(HANDLE File);

// True once the device of an open port went away: it hung up (an unplugged
// adapter, the master side of a pty closed) or its path no longer leads to
// it. Unlike CE_IOE, which ClearCommError reports once, this stays true.
bool CommDeviceGone(HANDLE File);
