#include "core/app/replaceable.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {
// A type per test, so that each starts with nothing made or replaced.
template <int Tag> struct Service : QObject { int state = 0; };
} // namespace

TEST(Replaceable, ProcessInstanceComesBackWithItsStateAfterAReset) {
    using R = Replaceable<Service<1>>;
    Service<1> &made = R::get();
    made.state = 7;
    Service<1> replacement;
    R::replace(&replacement);
    EXPECT_EQ(&R::get(), &replacement);
    R::replace(nullptr);
    EXPECT_EQ(&R::get(), &made);
    EXPECT_EQ(R::get().state, 7);
}

TEST(Replaceable, UntilReplacedInstanceIsMadeAfreshAfterAReset) {
    using R = Replaceable<Service<2>, Lifetime::UntilReplaced>;
    Service<2> &before = R::get();
    before.state = 7;
    EXPECT_EQ(&R::get(), &before) << "kept while nothing replaces it";
    Service<2> replacement;
    R::replace(&replacement);
    EXPECT_EQ(&R::get(), &replacement);
    R::replace(nullptr);
    EXPECT_EQ(R::get().state, 0) << "nothing of the state before the reset";
    // The one let go is not deleted: a screen may still hold it.
    EXPECT_EQ(before.state, 7);
}

TEST(Replaceable, UntilReplacedUsesTheGivenMaker) {
    using R = Replaceable<Service<3>, Lifetime::UntilReplaced>;
    auto make = [] {
        auto *made = new Service<3>;
        made->state = 5;
        return made;
    };
    EXPECT_EQ(R::get(make).state, 5);
}

TEST(Replaceable, ApplicationInstanceBelongsToTheApplicationAndIsMadeAgainWhenGone) {
    using R = Replaceable<Service<4>, Lifetime::Application>;
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    Service<4> *made = &R::get();
    EXPECT_EQ(made->parent(), QCoreApplication::instance());
    EXPECT_EQ(&R::get(), made);
    delete made;
    Service<4> &again = R::get();
    EXPECT_EQ(again.parent(), QCoreApplication::instance());
    EXPECT_EQ(again.state, 0);
}

TEST(Replaceable, ForgettingTakesOutOnlyTheCurrentReplacement) {
    using R = Replaceable<Service<5>>;
    Service<5> &made = R::get();
    Service<5> replacement, other;
    R::replace(&replacement);
    R::forget(&other);
    EXPECT_EQ(&R::get(), &replacement);
    R::forget(&replacement);
    EXPECT_EQ(&R::get(), &made);
}
