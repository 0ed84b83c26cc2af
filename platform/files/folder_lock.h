#pragma once
// A folder held by this program: a lock (flock) on the folder itself, so no
// file is made for it and a program that ends, however it ends, lets go.
// Two programs that share a folder of settings find out here that the other
// one writes there.

#include <QString>

class TFolderLock {
public:
    TFolderLock() = default;
    ~TFolderLock() { Release(); }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;
    TFolderLock(TFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TFolderLock& operator=(TFolderLock&& other) noexcept;

    // True when the folder is ours now (or was already); false when another
    // holder has it, or it cannot be opened.
    bool Take(const QString& Folder);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
