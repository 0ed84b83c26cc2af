#pragma once
// varnolt.session: the developer log of the link session, off unless
// switched on (QT_LOGGING_RULES="varnolt.session.debug=true"): each open and
// close of a link, each link event, each failure with its cause. Nothing
// here reaches the user.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSession)
