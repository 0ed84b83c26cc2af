#pragma once
// DTR and RTS as the user chose them for one port, kept in section
// "[Serial]" of the settings file as COM<n>DTR and COM<n>RTS (1 raised,
// 0 held off). A port with no choice yet keeps both held off.

struct TLineChoice {
    bool dtr = false;
    bool rts = false;
};

TLineChoice ReadLineChoice(int Port);
// Throws the settings store's error when the file cannot be written.
void WriteLineChoice(int Port, TLineChoice Choice);
