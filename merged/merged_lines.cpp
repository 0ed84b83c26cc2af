#include "merged/merged_lines.h"

#include "platform/base/code_page.h"

QByteArray MergedLine(const QDateTime& At, const QString& ShortName, QByteArrayView Line) {
    return '[' + At.toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1() + "] " +
           TextToAnsi(ShortName) + " | " + Line.toByteArray();
}

uint32_t MergedColour(int Window) {
    // Green, cyan, yellow, magenta, red, blue: readable on the view's black
    // and on a light background alike.
    static const int colours[] = {2, 6, 3, 5, 1, 4, 10, 14, 11, 13, 9, 12};
    constexpr int count = int(sizeof colours / sizeof colours[0]);
    return TColour::Indexed(colours[((Window % count) + count) % count]);
}

TAttrRuns MergedRuns(int Window) {
    TAttrRuns runs;
    TTextAttr attr;
    attr.fg = MergedColour(Window);
    runs.Set(0, attr);
    return runs;
}
