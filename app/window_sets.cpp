/*
 * Keeps the program's windows in sets_, one Entry each, from opening through renaming to closing.
 * Every window comes in through open(), which wires its handlers, joins it to the merged view and
 * writes the window list; closed() takes it out again. The handlers hold the TForms pointer and
 * look its Entry up at each call, because sets_ moves its entries as it grows and shrinks. A
 * change to sets_ or to a profile's name has to be followed by writeWindowList and mergedTargets,
 * since both copy the state of that moment.
 */
#include "app/window_sets.h"

#include "connect/ConnectForm.h"
#include "merged/merged_window.h"
#include "platform/base/code_page.h"
#include "platform/base/dialogs.h"
#include "platform/files/app_files.h"
#include "platform/files/file_names.h"
#include "platform/files/text_files.h"
#include "session/device_ports.h"
#include "session/link_session.h"
#include "terminal/core/receive_pacing.h"
#include "terminal/window/Unit1.h"

#include <QFileInfo>
#include <QInputDialog>
#include <QTimer>
#include <algorithm>

namespace {

// The list's line for the program's own window.
const QByteArray ProgramEntry = "-";

QString windowListFile() {
    return ProfilesFolder() + QStringLiteral("windows.txt");
}

void bringForward(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// The port number of a serial link and the port of a server come from the request's fields, a
// client's address and port from the session. An empty result means the mode gives no name, and
// the caller then leaves the profile as it is.
QString LinkProfileName(const TLinkSession& Session, const TConnectionRequest& Fields) {
    switch (Session.ConnectionMode()) {
    case cmRS232: {
        const int port = Fields.portText.toInt();
        // For "/dev/ttyUSB0" the part after the last slash gives "ttyUSB0"; a port 3 without a
        // device path falls back to "COM3".
        const QString device = PortDevicePath(port);
        const QString name = device.section(QLatin1Char('/'), -1);
        return ProfileName(name.isEmpty() ? QStringLiteral("COM%1").arg(port) : name);
    }
    case cmTCPClient:
        return ProfileName(QString::fromLatin1(Session.TCPAddress() + '-' + Session.TCPPort()));
    case cmTCPServer:
        return ProfileName(QStringLiteral("listen-") + QString::fromLatin1(Fields.serverPort));
    default:
        return QString();
    }
}

TWindowSets::TWindowSets() : pacing_(std::make_shared<TReceivePacing>()) {}

// The merged window goes first, while the windows its send handler reaches still exist. The loop
// fixes the order of the rest, which a vector's own destructor does not promise.
TWindowSets::~TWindowSets() {
    merged_.reset();
    closed_.clear();
    // Newest first, as they were made.
    while (!sets_.empty())
        sets_.pop_back();
}

// While exiting_ is set, closed() returns before it erases anything, so the pointers being walked
// stay valid and the list on disk keeps every window. A window that refuses to close does not stop
// the others from being asked.
bool TWindowSets::Exit() {
    exiting_ = true;
    bool all = true;
    for (TForms* forms : Windows())
        if (forms->main().isVisible() && !forms->main().close()) all = false;
    exiting_ = false;
    if (merged_) merged_->close();
    return all;
}

void TWindowSets::ShowMerged() {
    if (!merged_) {
        merged_ = std::make_unique<TMergedWindow>();
        // Beside the terminals: closing the last terminal still ends the program.
        merged_->setAttribute(Qt::WA_QuitOnClose, false);
        merged_->SetSendHandler([this](int target, const QByteArray& text, bool crLf) {
            sendFromMerged(target, text, crLf);
        });
        // Windows opened before the merged view are joined here; later ones are joined by open().
        for (Entry& entry : sets_)
            feedMerged(*entry.forms);
    }
    mergedTargets();
    bringForward(merged_.get());
}

// Does nothing until the merged view exists, so open() may call it for every window.
void TWindowSets::feedMerged(TForms& forms) {
    if (!merged_) return;
    TOtherWindows w;
    TForms* set = &forms;
    w.LinesWritten = [this, set](const QList<QByteArray>& lines) {
        // Looked up for each batch, so lines carry the name the profile has now. The number stays
        // the one given at opening: when the second of three windows closes, the others keep 0 and
        // 2.
        const Entry* entry = find(set);
        if (merged_ && entry) merged_->AddLines(entry->number, ShortName(*set), lines);
    };
    forms.SetOtherWindows(w);
    forms.main().StartMergedFeed();
}

// The position of a name here is the Target that sendFromMerged gets back, so both must follow the
// order of sets_. After the second of three windows closes, target 1 means the former third.
void TWindowSets::mergedTargets() {
    if (!merged_) return;
    QStringList names;
    for (const Entry& entry : sets_)
        names.append(ShortName(*entry.forms));
    merged_->SetTargets(names);
}

void TWindowSets::sendFromMerged(int Target, const QByteArray& Text, bool CrLf) {
    // Each window's send: one that fails is said in the error box and the
    // others still send.
    std::vector<TForms*> targets;
    // A negative Target picks every window; one past the end picks none.
    for (size_t i = 0; i < sets_.size(); ++i)
        if (Target < 0 || size_t(Target) == i) targets.push_back(sets_[i].forms.get());
    for (TForms* forms : targets)
        RunHandler([&] { forms->main().SendLine(Text, CrLf); });
}

// Asking also takes the lock if it is free. writeWindowList asks only whether it is held, so this
// has to be called before a list can be written.
bool TWindowSets::KeepsProgramFiles() {
    return programLock_.Take(ExtractFilePath(ExeName()));
}

// The entry gets an empty lock because programLock_ already covers the program's folder.
TForms& TWindowSets::OpenProgramWindow() {
    if (!KeepsProgramFiles()) return openFreshProfile(QStringLiteral("the program's own settings"));
    return open(ProgramWindowFiles(), false, TFolderLock());
}

TForms& TWindowSets::OpenProfileWindow(const QString& Name) {
    if (!Name.isEmpty()) {
        TFolderLock lock;
        if (!lock.Take(ProfilesFolder() + Name))
            return openFreshProfile(QStringLiteral("the profile %1").arg(Name));
        return open(ProfileWindowFiles(Name), false, std::move(lock));
    }
    // freeName never returns the bare "window", so the first new profile is "window-2". Opened as
    // auto-named, it may be renamed by its first link.
    const QString name = freeName(QStringLiteral("window"));
    // Made now, so that a choice remembered at once has its folder; a name
    // that cannot be made leaves the window without saved settings, which
    // its first save reports.
    MakeProfileFolder(name);
    TFolderLock lock;
    lock.Take(ProfilesFolder() + name);
    return open(ProfileWindowFiles(name), true, std::move(lock));
}

// The empty name makes OpenProfileWindow take its new-profile branch, so the two functions cannot
// call each other endlessly.
TForms& TWindowSets::openFreshProfile(const QString& Held) {
    TForms& forms = OpenProfileWindow();
    forms.main().LogCommand(
        TextToAnsi(QStringLiteral("Another Varnolt keeps %1 open: this window keeps a profile "
                                  "of its own, %2")
                       .arg(Held, forms.main().Files().profile)));
    return forms;
}

// The returned TForms lives on the heap and keeps its address while sets_ grows. The Entry
// reference is good only until the next window opens or closes.
TForms& TWindowSets::open(const TWindowFiles& Files, bool AutoNamed, TFolderLock Lock) {
    sets_.push_back({std::make_unique<TForms>(Files), AutoNamed, std::move(Lock), opened_++});
    Entry& entry = sets_.back();
    wire(entry);
    feedMerged(*entry.forms);
    mergedTargets();
    // Set before the list is written, so that the first profile window is already recorded.
    if (!Files.profile.isEmpty()) listWritten_ = true;
    writeWindowList();
    return *entry.forms;
}

int TWindowSets::OpenLastWindows() {
    QList<QByteArray> names;
    // Another program's list is its own.
    if (KeepsProgramFiles() && QFileInfo::exists(windowListFile())) {
        // An unreadable list opens the program's window as a first start does.
        RunHandler([&] { names = LoadStringsFromFile(windowListFile()); });
    }
    const QStringList profiles = ExistingProfiles();
    QStringList opened;
    // The names are all read before this loop because each window opened may rewrite the file with
    // only the windows open so far. Blank lines, repeated lines, names ProfileName would alter and
    // profiles that no longer exist are skipped.
    for (const QByteArray& line : names) {
        const QString name = QString::fromUtf8(line.trimmed());
        if (opened.contains(name)) continue;
        if (line.trimmed() == ProgramEntry)
            OpenProgramWindow();
        else if (!name.isEmpty() && ProfileName(name) == name && profiles.contains(name))
            OpenProfileWindow(name);
        else
            continue;
        opened.append(name);
    }
    if (sets_.empty()) OpenProgramWindow();
    for (Entry& entry : sets_) {
        TForms& forms = *entry.forms;
        if (forms.main().ReconnectAtStart()) forms.ConnectAtFirstTick(forms.connect().Request());
        forms.main().show();
    }
    return int(sets_.size());
}

std::vector<TForms*> TWindowSets::Windows() const {
    std::vector<TForms*> all;
    for (const Entry& entry : sets_)
        all.push_back(entry.forms.get());
    return all;
}

QString TWindowSets::ShortName(const TForms& Set) const {
    const QString& profile = Set.main().Files().profile;
    return profile.isEmpty() ? QStringLiteral("main") : profile;
}

// Null once the window has left sets_. The pointer must not be kept across a change to sets_.
TWindowSets::Entry* TWindowSets::find(const TForms* forms) {
    for (Entry& entry : sets_)
        if (entry.forms.get() == forms) return &entry;
    return nullptr;
}

void TWindowSets::wire(Entry& entry) {
    TForms* forms = entry.forms.get();
    TOtherWindows w;
    w.NewWindow = [this] { bringForward(&OpenProfileWindow().main()); };
    w.WindowCaptions = [this] {
        QStringList captions;
        for (const Entry& e : sets_)
            captions.append(e.forms->main().windowTitle());
        return captions;
    };
    // Counted at each call, as a window's index drops by one when an earlier window closes.
    w.WindowIndex = [this, forms] {
        for (size_t i = 0; i < sets_.size(); ++i)
            if (sets_[i].forms.get() == forms) return int(i);
        return -1;
    };
    w.ShowWindow = [this](int i) {
        if (i >= 0 && size_t(i) < sets_.size()) bringForward(&sets_[size_t(i)].forms->main());
    };
    // The program's own window has no profile folder to rename, so it gets no handler.
    if (!forms->main().Files().profile.isEmpty())
        w.RenameProfile = [this, forms] { rename(forms); };
    w.ShowMerged = [this] { ShowMerged(); };
    w.LinkShown = [this, forms](bool inUse, const QByteArray&) { linkShown(forms, inUse); };
    w.Saving = [this, forms] {
        // A profile still named for no link keeps the name it has.
        if (Entry* e = find(forms)) e->autoNamed = false;
    };
    w.Closed = [this, forms] { closed(forms); };
    w.ExitProgram = [this] { Exit(); };
    w.ReceivePacing = pacing_;
    forms->SetOtherWindows(w);
}

// Names an auto-named profile after the first link in use; later links change nothing.
void TWindowSets::linkShown(TForms* forms, bool inUse) {
    Entry* entry = find(forms);
    if (!inUse || !entry || !entry->autoNamed) return;
    // Cleared before the name is known, so there is one attempt only, even if the link gives no
    // name or the rename fails.
    entry->autoNamed = false;
    const QString name = LinkProfileName(forms->session(), forms->connect().Request());
    if (!name.isEmpty()) renameTo(*entry, freeName(name));
}

void TWindowSets::rename(TForms* forms) {
    Entry* entry = find(forms);
    if (!entry) return;
    bool ok = false;
    const QString given =
        QInputDialog::getText(&forms->main(), QStringLiteral("Rename Profile"),
                              QStringLiteral("The name of this window's profile:"),
                              QLineEdit::Normal, forms->main().Files().profile, &ok);
    if (!ok) return;
    const QString name = ProfileName(given);
    if (name.isEmpty() || name == forms->main().Files().profile) return;
    // A name typed by the user is refused when taken, not given a number as freeName would do.
    for (const Entry& e : sets_)
        if (e.forms->main().Files().profile == name || ExistingProfiles().contains(name)) {
            ShowErrorBox(QStringLiteral("A profile named %1 exists already.").arg(name));
            return;
        }
    // From here the name is the user's choice, and a first link must not replace it.
    entry->autoNamed = false;
    renameTo(*entry, name);
}

// The folder is renamed first; if that fails, the window goes on with its old files and name.
// SetFiles comes before the list and the targets are refreshed, as both read the name from
// Files().
void TWindowSets::renameTo(Entry& entry, const QString& Name) {
    TForm1& form = entry.forms->main();
    if (!RenameProfileFolder(form.Files().profile, Name)) {
        ShowErrorBox(QStringLiteral("The profile %1 could not be renamed to %2.")
                         .arg(form.Files().profile, Name));
        return;
    }
    form.SetFiles(ProfileWindowFiles(Name));
    writeWindowList();
    mergedTargets();
    form.UpdateStatus();
}

// Open windows are checked besides the folders on disk, because a window whose folder could not be
// made holds a name no folder shows. With "ttyUSB0" and "ttyUSB0-2" taken, the result is
// "ttyUSB0-3".
QString TWindowSets::freeName(const QString& base) const {
    const QStringList existing = ExistingProfiles();
    auto taken = [&](const QString& name) {
        if (existing.contains(name)) return true;
        return std::any_of(sets_.begin(), sets_.end(),
                           [&](const Entry& e) { return e.forms->main().Files().profile == name; });
    };
    if (base != QLatin1String("window") && !taken(base)) return base;
    for (int n = 2;; ++n) {
        const QString name = base + QLatin1Char('-') + QString::number(n);
        if (!taken(name)) return name;
    }
}

// Runs inside the window's own close handling, so the TForms moves to closed_ before its entry is
// erased; erasing it directly would destroy the window under its running handler.
void TWindowSets::closed(TForms* forms) {
    const auto it = std::find_if(sets_.begin(), sets_.end(),
                                 [forms](const Entry& e) { return e.forms.get() == forms; });
    if (it == sets_.end()) return;
    // The last window to close stays on the list, as do all on File > Exit:
    // they open again next time.
    if (exiting_) return;
    // Only visible windows count as others: with the rest hidden, this one is the last and stays
    // in sets_.
    const bool last = std::none_of(sets_.begin(), sets_.end(), [forms](const Entry& e) {
        return e.forms.get() != forms && e.forms->main().isVisible();
    });
    if (last) return;
    // Let go once its close event is over.
    closed_.push_back(std::move(it->forms));
    sets_.erase(it);
    writeWindowList();
    mergedTargets();
    // With context_ as its receiver, the call is dropped if this object is gone before the event
    // loop gets to it.
    QTimer::singleShot(0, &context_, [this] { closed_.clear(); });
}

// Once a profile window has been open the list is kept up to date, even when only the program's
// window is left and the file shrinks to a single "-".
void TWindowSets::writeWindowList() const {
    if (!listWritten_ || !programLock_.Held()) return;
    QList<QByteArray> lines;
    for (const Entry& entry : sets_) {
        const QString& profile = entry.forms->main().Files().profile;
        lines.append(profile.isEmpty() ? ProgramEntry : profile.toUtf8());
    }
    // A list that cannot be written leaves the windows as they are.
    RunHandler([&] { SaveStringsToFile(windowListFile(), lines); });
}
