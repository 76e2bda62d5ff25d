// The step record: its length rules, its buffer ownership and its byte formats.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KELMLogic.h"

using KELM::KELMStep;

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kMove = {0x02, 0x07, 0x00, 0x04, 0x01, 0x04};  // red general (0,4) -> (1,4)

// Written byte by byte, so that the test does not share the library's byte-order helpers.
void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A start step of `size` bytes whose count field reads `count`; the rest is a recognisable pattern.
Bytes StartBytes(std::uint32_t count, std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    bytes[0] = 0x01;
    if (size >= 126)
        PutLe32(bytes, 122, count);
    return bytes;
}

Bytes Filled(unsigned char kind, std::size_t size, unsigned char fill) {
    Bytes bytes(size, fill);
    bytes[0] = kind;
    return bytes;
}

// The bytes the step sends, through the measure-then-write protocol a host uses.
Bytes Packaged(const KELMStep& step) {
    const int length = step.Package(nullptr, 0);
    if (length < 0)
        return {};
    Bytes out(static_cast<std::size_t>(length));
    EXPECT_EQ(step.Package(out.data(), static_cast<unsigned>(out.size())), length);
    return out;
}

KELMStep StepOf(const Bytes& bytes) {
    KELMStep step;
    EXPECT_TRUE(step.Create(bytes.data(), static_cast<unsigned>(bytes.size())));
    return step;
}

void ExpectEmpty(const KELMStep& step) {
    EXPECT_EQ(step.m_pBuffer, nullptr);
    EXPECT_EQ(step.m_pPackage, nullptr);
    EXPECT_EQ(step.GetStepLength(nullptr, 0), -1);
    EXPECT_EQ(step.Package(nullptr, 0), -1);
}

}  // namespace

// The host's own sequence: build from received bytes, measure, write back, judge, all through its slots.
TEST(StepMove, SixBytesRoundTripByteForByteThroughTheHostSlots) {
    std::unique_ptr<Gc_Game_Step> base(new KELMStep);
    ASSERT_TRUE(base->Create(kMove.data(), 6));
    auto& step = static_cast<KELMStep&>(*base);
    EXPECT_EQ(step.GetStepLength(nullptr, 0), 6);
    EXPECT_EQ(base->Package(nullptr, 0), 6);
    unsigned char out[6] = {};
    EXPECT_EQ(base->Package(out, 6), 6);
    EXPECT_EQ(Bytes(out, out + 6), kMove);
    EXPECT_TRUE(step.IsAvailable());
    EXPECT_EQ(step.m_pPackage, step.m_pBuffer + 1);
    EXPECT_NE(step.m_pBuffer, kMove.data());
}

struct LengthCase {
    const char* name;
    Bytes bytes;  // allocated exactly, so that a read past them shows under ASan
    unsigned len;
    int expected;
};

// Every kind's fixed length, the start step's count rule and its limits; a wrong limit either
// refuses real games or lets a corrupt count send the reader past the received bytes.
TEST(StepLength, FollowsTheKindAndTheStartCount) {
    const LengthCase cases[] = {
        {"settings exact", Filled(0, 10, 0xAA), 10, 10},
        {"settings with bytes behind", Filled(0, 12, 0xAA), 12, 10},
        {"settings one short", Filled(0, 9, 0xAA), 9, -1},
        {"len below the buffer governs", Filled(0, 10, 0xAA), 9, -1},
        {"move exact", kMove, 6, 6},
        {"move one short", Filled(2, 5, 0x04), 5, -1},
        {"request exact", Bytes{3, 1, 0}, 3, 3},
        {"request one short", Bytes{3, 1}, 2, -1},
        {"kind 4 is one byte", Bytes{4}, 1, 1},
        {"kind 255 ignores what follows", Bytes{0xFF, 1, 2, 3}, 4, 1},
        {"start of no moves", StartBytes(0, 126), 126, 126},
        {"start of no moves in more bytes", StartBytes(0, 200), 200, 126},
        {"start of 125 bytes, count unread", StartBytes(0, 125), 125, -1},
        {"start of two moves", StartBytes(2, 136), 136, 136},
        {"start of two moves one short", StartBytes(2, 136), 135, -1},
        {"start count -1", StartBytes(0xFFFFFFFFu, 200), 200, -1},
        {"start count INT_MIN", StartBytes(0x80000000u, 200), 200, -1},
        {"start count at the int limit", StartBytes(429496704u, 126), UINT_MAX, 2147483646},
        {"start count at the limit, one short", StartBytes(429496704u, 126), 2147483645u, -1},
        {"start count beyond the int range", StartBytes(429496705u, 126), UINT_MAX, -1},
        {"start count whose 5n wraps 32 bits to 130", StartBytes(858993460u, 200), 200, -1},
        {"start count INT_MAX", StartBytes(0x7FFFFFFFu, 200), UINT_MAX, -1},
        {"bytes with len 0", kMove, 0, -1},
    };
    const KELMStep step;
    for (const LengthCase& c : cases) {
        EXPECT_EQ(step.GetStepLength(c.bytes.data(), c.len), c.expected) << c.name;
        if (c.len <= c.bytes.size()) {
            KELMStep made;
            EXPECT_EQ(made.Create(c.bytes.data(), c.len), c.expected >= 0) << c.name;
            if (c.expected >= 0) {
                EXPECT_EQ(Packaged(made), Bytes(c.bytes.begin(), c.bytes.begin() + c.expected)) << c.name;
            }
        }
    }
    EXPECT_EQ(step.GetStepLength(nullptr, 10), -1);
    EXPECT_EQ(step.GetStepLength(nullptr, 0), -1);  // an empty step has no own length
}

// A refused Create must leave the step exactly as it was, not reset or half-written.
TEST(StepCreate, RefusalKeepsThePreviousBytes) {
    const Bytes shortStart = StartBytes(2, 136);
    const Bytes wrapped = StartBytes(858993460u, 200);
    const Bytes negative = StartBytes(0xFFFFFFFFu, 200);
    struct Refusal {
        const char* name;
        const unsigned char* data;
        unsigned len;
    } refusals[] = {
        {"null data", nullptr, 6},
        {"len 0", kMove.data(), 0},
        {"move of 5 bytes", kMove.data(), 5},
        {"start of 135 bytes for two moves", shortStart.data(), 135},
        {"start count wrapping 32 bits", wrapped.data(), 200},
        {"negative start count", negative.data(), 200},
    };
    KELMStep step = StepOf(kMove);
    KELMStep empty;
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(step.Create(r.data, r.len)) << r.name;
        EXPECT_EQ(Packaged(step), kMove) << r.name;
        EXPECT_FALSE(empty.Create(r.data, r.len)) << r.name;
        ExpectEmpty(empty);
    }
}

// Create takes exactly one step out of a longer receive buffer and replaces what the step held.
TEST(StepCreate, CopiesOnlyTheStepLengthAndReplacesTheOldBuffer) {
    Bytes received = kMove;
    received.insert(received.end(), {0xEE, 0xEE, 0xEE, 0xEE});
    KELMStep step = StepOf(StartBytes(0, 126));
    ASSERT_TRUE(step.Create(received.data(), static_cast<unsigned>(received.size())));
    EXPECT_EQ(step.GetStepLength(nullptr, 0), 6);

    Bytes out(10, 0x11);
    EXPECT_EQ(step.Package(out.data(), 10), 6);
    EXPECT_EQ(out, (Bytes{0x02, 0x07, 0x00, 0x04, 0x01, 0x04, 0x11, 0x11, 0x11, 0x11}));

    // A start step's length comes from its count, not from what arrived.
    const Bytes start = StartBytes(1, 140);
    ASSERT_TRUE(step.Create(start.data(), 140));
    EXPECT_EQ(Packaged(step), Bytes(start.begin(), start.begin() + 131));
    EXPECT_EQ(step.m_pPackage, step.m_pBuffer + 1);
}

// Package either measures (null, 0) or writes the whole step; anything else writes nothing.
TEST(StepPackage, RefusesUnusableBuffersAndWritesNothing) {
    const KELMStep step = StepOf(kMove);
    Bytes out(64, 0x5C);
    EXPECT_EQ(step.Package(out.data(), 5), -1);
    EXPECT_EQ(step.Package(out.data(), 0), -1);
    EXPECT_EQ(out, Bytes(64, 0x5C));
    EXPECT_EQ(step.Package(nullptr, 6), -1);
    EXPECT_EQ(step.Package(out.data(), 64), 6);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), kMove);
    EXPECT_EQ(Bytes(out.begin() + 6, out.end()), Bytes(58, 0x5C));

    const KELMStep empty;
    Bytes untouched(64, 0x5C);
    EXPECT_EQ(empty.Package(nullptr, 0), -1);
    EXPECT_EQ(empty.Package(untouched.data(), 64), -1);
    EXPECT_EQ(untouched, Bytes(64, 0x5C));
}

// A one-byte step has no payload: a dangling m_pPackage would be read as a move by its users.
TEST(StepUnknownKind, IsTheKindByteAloneWithoutPayload) {
    for (const Bytes& bytes : {Bytes{0x04}, Bytes{0xFF, 0x07, 0x00, 0x04}}) {
        KELMStep step = StepOf(bytes);
        EXPECT_EQ(step.GetStepLength(nullptr, 0), 1);
        EXPECT_EQ(step.m_pPackage, nullptr);
        EXPECT_NE(step.m_pBuffer, nullptr);
        EXPECT_FALSE(step.IsAvailable());
        EXPECT_EQ(Packaged(step), Bytes{bytes[0]});
    }
}

struct TypeCase {
    unsigned char kind;
    int n;
    int length;
};

// A zero-filled step of each kind, made over an existing buffer (which must be released).
TEST(StepSetStepType, MakesZeroFilledStepsOfEachKind) {
    const TypeCase cases[] = {
        {0, 0, 10}, {0, 7, 10}, {1, 0, 126}, {1, -5, 126}, {2, 0, 6}, {3, 0, 3}, {4, 0, 1}, {200, 3, 1},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int{c.kind} << ", n " << c.n);
        KELMStep step = StepOf(Filled(0, 10, 0xAB));
        step.SetStepType(c.kind, c.n);
        const KELMStep built(c.kind, c.n);
        for (const KELMStep* s : {static_cast<const KELMStep*>(&step), &built}) {
            ASSERT_NE(s->m_pBuffer, nullptr);
            EXPECT_EQ(s->GetStepLength(nullptr, 0), c.length);
            EXPECT_EQ(s->m_pPackage, c.length > 1 ? s->m_pBuffer + 1 : nullptr);
            Bytes expected(static_cast<std::size_t>(c.length), 0);
            expected[0] = c.kind;
            EXPECT_EQ(Bytes(s->m_pBuffer, s->m_pBuffer + c.length), expected);
            EXPECT_EQ(Packaged(*s), expected);
        }
    }
}

// The server's way to build a start step: room for n moves, then the caller writes the count.
TEST(StepSetStepType, StartRoomIsZeroedAndTheLengthFollowsTheWrittenCount) {
    KELMStep step(1, 3);
    const Bytes all(step.m_pBuffer, step.m_pBuffer + 141);  // the whole room must be allocated
    Bytes expected(141, 0);
    expected[0] = 1;
    EXPECT_EQ(all, expected);
    EXPECT_EQ(step.GetStepLength(nullptr, 0), 126);

    step.m_pBuffer[122] = 3;
    for (int i = 126; i < 141; ++i)
        step.m_pBuffer[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(step.GetStepLength(nullptr, 0), 141);
    const Bytes sent = Packaged(step);
    EXPECT_EQ(sent, Bytes(step.m_pBuffer, step.m_pBuffer + 141));

    const KELMStep received = StepOf(sent);
    EXPECT_EQ(Packaged(received), sent);
    KELMStep copy(step);
    EXPECT_EQ(Packaged(copy), sent);
}

// A count that no longer matches the buffer must not be trusted by anything that reads the step:
// measuring, sending or copying it would read past the allocation.
TEST(StepSetStepType, CorruptCountMakesTheStepUnusableButHarmless) {
    struct Corrupt {
        const char* name;
        int room;
        std::uint32_t count;
    } cases[] = {
        {"count above the room", 3, 4},
        {"count above a negative room", -5, 1},
        {"negative count", 3, 0xFFFFFFFFu},
        {"count whose 5n wraps 32 bits", 3, 858993460u},
    };
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.name);
        KELMStep step(1, c.room);
        Bytes count(4);
        PutLe32(count, 0, c.count);
        std::memcpy(step.m_pBuffer + 122, count.data(), 4);

        EXPECT_EQ(step.GetStepLength(nullptr, 0), -1);
        EXPECT_EQ(step.Package(nullptr, 0), -1);
        Bytes out(1000, 0x33);
        EXPECT_EQ(step.Package(out.data(), 1000), -1);
        EXPECT_EQ(out, Bytes(1000, 0x33));

        KELMStep copy(step);
        ExpectEmpty(copy);
        KELMStep target = StepOf(kMove);
        target = step;
        EXPECT_EQ(Packaged(target), kMove);
    }
}

// A shallow copy would free one buffer twice and let writes to one step show in the other.
TEST(StepCopy, ConstructorMakesADeepCopyAndLeavesTheSource) {
    for (const Bytes& bytes : {kMove, StartBytes(2, 136), Bytes{0x09}, Filled(0, 10, 0x42)}) {
        KELMStep source = StepOf(bytes);
        unsigned char* const sourceBuffer = source.m_pBuffer;
        KELMStep copy(source);
        EXPECT_NE(copy.m_pBuffer, source.m_pBuffer);
        EXPECT_EQ(copy.m_pPackage, bytes.size() > 1 ? copy.m_pBuffer + 1 : nullptr);
        EXPECT_EQ(source.m_pBuffer, sourceBuffer);
        EXPECT_EQ(Packaged(source), bytes);
        source.m_pBuffer[bytes.size() - 1] ^= 0xFF;
        EXPECT_EQ(Packaged(copy), bytes);
    }
    KELMStep empty;
    KELMStep copy(empty);
    ExpectEmpty(copy);
}

// Assignment copies deeply; an empty source, or the step itself, leaves the target as it was.
TEST(StepCopy, AssignmentCopiesDeeplyAndKeepsTheTargetOnEmptyOrSelf) {
    const Bytes start = StartBytes(2, 136);
    KELMStep target = StepOf(start);
    KELMStep move = StepOf(kMove);
    EXPECT_EQ(&(target = move), &target);
    EXPECT_EQ(Packaged(target), kMove);
    EXPECT_NE(target.m_pBuffer, move.m_pBuffer);
    EXPECT_EQ(target.m_pPackage, target.m_pBuffer + 1);
    move.m_pBuffer[5] = 0x05;
    EXPECT_EQ(Packaged(target), kMove);

    // Assigning an empty step is not a way to empty the target.
    const KELMStep empty;
    EXPECT_EQ(&(target = empty), &target);
    EXPECT_EQ(Packaged(target), kMove);

    unsigned char* const buffer = target.m_pBuffer;
    KELMStep& alias = target;
    target = alias;
    EXPECT_EQ(target.m_pBuffer, buffer);
    EXPECT_EQ(Packaged(target), kMove);

    // A longer source replaces a shorter buffer completely.
    target = StepOf(start);
    EXPECT_EQ(Packaged(target), start);
}

// After Reset nothing of the old step may remain reachable, and the step is usable again.
TEST(StepReset, EmptiesTheStepAndAllowsReuse) {
    KELMStep step = StepOf(kMove);
    step.Reset();
    ExpectEmpty(step);
    EXPECT_FALSE(step.IsAvailable());
    step.Reset();
    ExpectEmpty(step);
    ASSERT_TRUE(step.Create(kMove.data(), 6));
    EXPECT_EQ(Packaged(step), kMove);
}

struct AvailableCase {
    const char* name;
    Bytes bytes;  // empty: an empty step
    bool expected;
};

// Settings and start steps pass as such (the game judges their content); a move passes on its
// geometry alone; requests and unknown kinds never do.
TEST(StepIsAvailable, DependsOnTheKindAndForMovesOnTheGeometry) {
    Bytes declined = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const AvailableCase cases[] = {
        {"empty step", {}, false},
        {"settings declined with absurd times", declined, true},
        {"settings all zero", Filled(0, 10, 0), true},
        {"start with a garbage payload", StartBytes(0, 126), true},
        {"move of the general inside its palace", kMove, true},
        {"move of the general out of its palace", Bytes{0x02, 0x07, 0x02, 0x04, 0x03, 0x04}, false},
        {"move of piece code 0", Bytes{0x02, 0x00, 0x00, 0x00, 0x09, 0x00}, false},
        {"request", Bytes{0x03, 0x01, 0x00}, false},
        {"kind 4", Bytes{0x04}, false},
    };
    for (const AvailableCase& c : cases) {
        KELMStep step;
        if (!c.bytes.empty()) {
            ASSERT_TRUE(step.Create(c.bytes.data(), static_cast<unsigned>(c.bytes.size()))) << c.name;
        }
        EXPECT_EQ(step.IsAvailable(), c.expected) << c.name;
    }
}

// Steps have no special form and no text that is read back, not even their own notation.
TEST(StepText, IsSpecialStepAndParseStepAlwaysRefuse) {
    KELMStep steps[5];
    steps[1] = StepOf(kMove);
    steps[2] = StepOf(StartBytes(0, 126));
    steps[3] = StepOf(Bytes{0x03, 0x02, 0x01});
    steps[4] = StepOf(Bytes{0x07});
    const std::string ownText = steps[1].ToString();
    EXPECT_FALSE(ownText.empty());
    for (KELMStep& step : steps) {
        const Bytes before = Packaged(step);
        EXPECT_FALSE(step.IsSpecialStep());
        for (const std::string& text :
             {std::string(), ownText, std::string("\xBA\xEC\xA3\xBA\xC5\xDA\xB6\xFE\xC6\xBD\xCE\xE5"),
              std::string("h2e2"), std::string("\x02\x07\x00\x04\x01\x04", 6)}) {
            EXPECT_FALSE(step.ParseStep(text));
        }
        EXPECT_EQ(Packaged(step), before);
    }
}
