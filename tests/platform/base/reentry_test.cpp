#include "platform/base/reentry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>
#include <memory>

namespace {

void runDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(ReentryCount, FreesAtOnceOutsideAnEvent) {
    ReentryCount count;
    const QPointer<QObject> object(new QObject);
    EXPECT_FALSE(count.Inside());
    count.Free(object);
    EXPECT_TRUE(object.isNull());
}

// Freed inside an event, an object lives on until the outermost event has
// returned and the event loop frees it; detached, its parent going meanwhile
// does not take it along.
TEST(ReentryCount, FreesFromTheEventLoopInsideNestedEvents) {
    for (const bool detached : {false, true}) {
        SCOPED_TRACE(detached ? "detached" : "kept in its parent");
        ReentryCount count;
        auto parent = std::make_unique<QObject>();
        const QPointer<QObject> object(new QObject(parent.get()));
        {
            const ReentryCount::Scope outer(count);
            {
                const ReentryCount::Scope inner(count);
                detached ? count.FreeDetached(object) : count.Free(object);
            }
            EXPECT_TRUE(count.Inside());
            ASSERT_FALSE(object.isNull());
            EXPECT_EQ(object->parent() == nullptr, detached);
            if (detached) {
                parent.reset();
                EXPECT_FALSE(object.isNull());
            }
        }
        EXPECT_FALSE(count.Inside());
        runDeferredDeletes();
        EXPECT_TRUE(object.isNull());
    }
}

// An event may free the object that holds the count; the event still ends
// on a count that is there (the sanitizers' run watches for the other).
TEST(ReentryCount, AnEventOutlivesTheObjectThatCountsIt) {
    struct Holder {
        ReentryCount busy;
    };
    auto holder = std::make_unique<Holder>();
    {
        const ReentryCount::Scope running(holder->busy);
        holder.reset();
    }
    SUCCEED();
}
