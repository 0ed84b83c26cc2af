#pragma once
// Sends a file's bytes as they are, paced for a console that drops what comes
// too fast: a pause after each character and after each line, or before each
// next line a wait for the prompt the device prints when it is ready again.
// A line ends with LF, or with CR not followed by LF.

#include "transfer/transfer_engine.h"

struct TPlainPacing {
    int charDelayMs = 0; // after each character
    int lineDelayMs = 0; // after each line
    QByteArray prompt;   // when not empty: waited for before each next line
    int promptTimeoutMs = 5000;
    // Unpaced sends go no faster than this many bytes a second (the line's
    // rate), so that the link's send queue never holds much; 0: no limit.
    int64_t bytesPerSecond = 0;
};

class TPlainSender : public TTransferEngine {
public:
    // Name: for the progress only.
    TPlainSender(QByteArray Data, TPlainPacing Pacing, QByteArray Name = {});

    void Start(int64_t NowMs) override;
    // Watches for the prompt; nothing else is taken from what arrives.
    void Received(QByteArrayView Bytes, int64_t NowMs) override;
    void Tick(int64_t NowMs) override;

    // Lines sent so far (a last line without its end counts once sent).
    int LinesSent() const { return FLines; }

private:
    void step(int64_t NowMs);
    // Where the line that starts at From ends (one past its end).
    qsizetype lineEnd(qsizetype From) const;

    QByteArray FData;
    TPlainPacing FPacing;
    qsizetype FPos = 0;
    int FLines = 0;
    bool FWaitingPrompt = false;
    QByteArray FSeen; // since the last line went, enough to find the prompt
    int64_t FRateStart = 0;
    int64_t FRateSent = 0;
};
