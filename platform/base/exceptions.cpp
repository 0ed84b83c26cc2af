/*
 * Stores the message with its UTF-8 bytes, which what() points into.
 */
#include "platform/base/exceptions.h"

Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
