#pragma once
// The program's main windows, each a set of its own (TForms: its session,
// its main window, its connection dialog, its files), and which of them the
// program opens again at its next start. Nothing else knows there are
// several: each main window reaches the others only through the handlers
// wired here.
//
// The first window keeps the program's own files; every further one a
// profile (window_files.h), named after its first link until the user
// renames it. The windows open when the program ends are listed in
// profiles/windows.txt, written only once a profile window has been opened,
// so a user of one window finds no new file.

#include "app/forms.h"
#include "platform/files/folder_lock.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TMergedWindow;
class TReceivePacing;

class TWindowSets {
public:
    TWindowSets();
    ~TWindowSets();
    TWindowSets(const TWindowSets&) = delete;
    TWindowSets& operator=(const TWindowSets&) = delete;

    // The window with the program's own files. While another program holds
    // them, a window with a new profile instead, which says so.
    TForms& OpenProgramWindow();
    // A window with the profile Name; an empty name makes a new profile, and
    // so does a profile that another program holds, which the window says.
    TForms& OpenProfileWindow(const QString& Name = QString());
    // The windows open when the program last ended, each shown and, where
    // its "Reconnect at Start" is on, connecting at its first tick. The
    // program's window alone when none were listed. Returns how many.
    int OpenLastWindows();

    // The open windows, in the order they were opened.
    std::vector<TForms*> Windows() const;
    // The short name a window's lines carry in the merged view: "main" for
    // the program's own, the profile's name for the others.
    QString ShortName(const TForms& Set) const;

    // Whether this program keeps the program's own files and the list of
    // open windows: false while another program started from the same
    // folder holds them.
    bool KeepsProgramFiles();
    // File > Exit: every window closes, each saving its files, and all of
    // them open again at the next start. False when one stayed open.
    bool Exit();

    // Window > Merged View: made on first use, fed from then on by every
    // window; null until then.
    void ShowMerged();
    TMergedWindow* Merged() const { return merged_.get(); }

private:
    struct Entry {
        std::unique_ptr<TForms> forms;
        bool autoNamed = false; // its profile's name follows its first link
        TFolderLock lock;       // its files are this program's to write
        int number = 0;         // from 0, in the order opened: its colour
    };
    TForms& open(const TWindowFiles& Files, bool AutoNamed, TFolderLock Lock);
    TForms& openFreshProfile(const QString& Held);
    void wire(Entry& entry);
    Entry* find(const TForms* forms);
    void closed(TForms* forms);
    void linkShown(TForms* forms, bool inUse);
    void rename(TForms* forms);
    void renameTo(Entry& entry, const QString& Name);
    QString freeName(const QString& base) const;
    void writeWindowList() const;

    std::vector<Entry> sets_;
    std::vector<std::unique_ptr<TForms>> closed_; // closed, let go from the event loop
    QObject context_;                             // what those deletions run in
    TFolderLock programLock_;                     // the program folder: its files are ours
    bool listWritten_ = false;                    // a profile window has been open in this run
    void feedMerged(TForms& forms);
    void mergedTargets();
    void sendFromMerged(int Target, const QByteArray& Text, bool CrLf);
    int opened_ = 0;
    bool exiting_ = false;
    std::unique_ptr<TMergedWindow> merged_;
    // The time what arrives may take, shared by every window's ticks.
    std::shared_ptr<TReceivePacing> pacing_;
};

// The profile's name a link gives: the device (ttyUSB0, COM3), the host and
// port of a client (10.0.0.5-23), the port a server listens on (listen-23).
QString LinkProfileName(const TLinkSession& Session, const TConnectionRequest& Fields);
