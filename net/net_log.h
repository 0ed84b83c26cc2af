#pragma once
// varnolt.net: the developer log of the TCP/IP link, off unless switched on
// (QT_LOGGING_RULES="varnolt.net.debug=true"): each listen, connect and
// close, each link event, each socket error with its cause and what the link
// does about it, a failed Listen with its cause. Nothing here reaches the user.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNet)
