#pragma once
// The small exception hierarchy of the platform layer. Every error the user
// can meet carries its full message; the standard exception handler shows it.

#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// "'%s' is not a valid integer value"
class EConvertError : public Exception {
    using Exception::Exception;
};
// "Cannot open file %s"
class EFOpenError : public Exception {
    using Exception::Exception;
};
// "Cannot create file %s"
class EFCreateError : public Exception {
    using Exception::Exception;
};
// "Unable to write to %s": the file was made, but its bytes did not all
// reach the disk.
class EWriteError : public Exception {
    using Exception::Exception;
};
// "Unable to write to %s"
class EIniFileException : public Exception {
    using Exception::Exception;
};
