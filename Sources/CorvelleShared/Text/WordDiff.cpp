/*
 * Finds word-level changes between two texts and counts words. A diff cuts each text into tokens,
 * gives canonically equivalent tokens the same number, strips the common beginning and end, and
 * aligns what remains by longest common subsequence; from there on only the numbers are compared.
 * Tokens are views into the caller's strings, so those strings must stay alive and unchanged until
 * the segments have been built. Word counting shares the character walk and the classification but
 * cuts at whitespace alone.
 */
#include "CorvelleShared/Text/WordDiff.h"

#include "CorvelleShared/Text/UnspacedScripts.h"

#include <QHash>
#include <algorithm>
#include <bit>
#include <deque>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <vector>

namespace corvelle::WordDiff {

namespace {

enum class CharClass { whitespace, word, separate };

// ASCII is decided by plain comparisons, so the Unicode property lookups run only for code points
// from 0x80 up.
CharClass classify(char32_t c) {
    if (c < 0x80) {
        if (c == ' ' || (c >= 0x09 && c <= 0x0D))
            return CharClass::whitespace;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'' ||
            c == '_')
            return CharClass::word;
        return CharClass::separate;
    }
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE))
        return CharClass::whitespace;
    // U+2019 is the typographic apostrophe. It is neither alphabetic nor numeric, so without its
    // own test a contraction written with it would fall into three tokens.
    if (c == 0x2019 || u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) ||
        u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE)
        return CharClass::word;
    return CharClass::separate;
}

char32_t codePointAt(QStringView text, qsizetype pos) {
    const char16_t unit = text[pos].unicode();
    // An unpaired surrogate is returned as it stands, and the bounds test keeps a high surrogate
    // at the very end from reading past the text.
    if (QChar::isHighSurrogate(unit) && pos + 1 < text.size() && text[pos + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[pos + 1].unicode());
    return unit;
}

// One iterator per thread, made on first use and reused by later walks. It holds a single text and
// position, so only one walk per thread may be using it at a time. If creation fails, the null
// result stays for the life of the thread.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return iterator.get();
}

// Walks a text by user-perceived characters (extended grapheme clusters). Pairs of
// ASCII characters never join (except CR LF), so plain text rarely reaches ICU.
class Characters {
public:
    explicit Characters(QStringView text) : text_(text) {}
    ~Characters() {
        if (utext_) {
            // The thread's iterator outlives this object, so it is pointed away from the text
            // before the UText is closed.
            iterator_->setText(icu::UnicodeString());
            utext_close(utext_);
        }
    }
    // A copy would close the same UText a second time.
    Characters(const Characters&) = delete;
    Characters& operator=(const Characters&) = delete;

    // End of the character that starts at `pos` (< size).
    qsizetype end(qsizetype pos) {
        const qsizetype size = text_.size();
        const char16_t unit = text_[pos].unicode();
        if (pos + 1 == size)
            return size;
        const char16_t next = text_[pos + 1].unicode();
        // The following unit must be ASCII too: in "e" plus U+0301 the accent belongs to the
        // letter, and ICU puts the end at pos + 2.
        if (unit < 0x80 && next < 0x80)
            return (unit == '\r' && next == '\n') ? pos + 2 : pos + 1;
        // Without ICU the walk still moves forward, one UTF-16 unit at a time.
        if (!attach())
            return pos + 1;
        const int32_t boundary = iterator_->following(int32_t(pos));
        return boundary == icu::BreakIterator::DONE ? size : qsizetype(boundary);
    }

private:
    // Connects the iterator to the text at the first pair ICU has to judge. A failure leaves
    // utext_ null, so the destructor has nothing to undo and the next call tries again.
    bool attach() {
        if (utext_)
            return true;
        iterator_ = characterIterator();
        if (!iterator_)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        utext_ =
            utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text_.utf16()), text_.size(), &status);
        if (U_SUCCESS(status))
            iterator_->setText(utext_, status);
        if (U_FAILURE(status)) {
            if (utext_)
                utext_close(utext_);
            utext_ = nullptr;
            return false;
        }
        return true;
    }

    QStringView text_;
    // Borrowed from the thread; utext_ is owned, and non-null only while attached.
    icu::BreakIterator* iterator_ = nullptr;
    UText* utext_ = nullptr;
};

struct Token {
    QStringView text;
    bool whitespace = false;
};

// Grows a run while the class stays the same and emits it when the class changes: "don't stop,
// now" gives "don't", " ", "stop", ",", " ", "now". No text is dropped, which lets the diff spell
// its input again.
std::vector<Token> tokens(QStringView text) {
    std::vector<Token> result;
    Characters characters(text);
    qsizetype runStart = 0;
    qsizetype runEnd = 0;
    CharClass runClass = CharClass::separate; // meaningful only while the run is non-empty

    auto closeRun = [&] {
        if (runEnd == runStart)
            return;
        const QStringView run = text.mid(runStart, runEnd - runStart);
        if (runClass == CharClass::word && UnspacedScripts::appear(run)) {
            // The pieces come back as separate strings, so only their lengths are used to slice
            // the run. This relies on the pieces covering the run without gaps.
            qsizetype offset = 0;
            for (const QString& piece : UnspacedScripts::words(run)) {
                result.push_back({run.mid(offset, piece.size()), false});
                offset += piece.size();
            }
        } else {
            result.push_back({run, runClass == CharClass::whitespace});
        }
        runStart = runEnd;
    };

    for (qsizetype pos = 0; pos < text.size();) {
        const qsizetype end = characters.end(pos);
        // The first code point decides for the whole character, so combining marks follow their
        // base letter.
        const CharClass cls = classify(codePointAt(text, pos));
        if (cls == CharClass::separate) {
            closeRun();
            result.push_back({text.mid(pos, end - pos), false});
            // Leaves an empty run starting after this character, so the next one opens a new run.
            runStart = runEnd = end;
        } else if (runEnd > runStart && cls == runClass) {
            runEnd = end;
        } else {
            closeRun();
            runStart = pos;
            runEnd = end;
            runClass = cls;
        }
        pos = end;
    }
    closeRun();
    return result;
}

// Gives every token an id such that two tokens share an id exactly when they are
// canonically equivalent (equal after NFC normalisation).
class Interner {
public:
    Interner() {
        UErrorCode status = U_ZERO_ERROR;
        nfc_ = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status))
            nfc_ = nullptr;
    }

    // Ids count up from 0 in order of first appearance, so "a b a" gives 0, 1, 2, 1, 0. Both sides
    // of a diff must go through the same object, or their ids could not be compared.
    std::vector<int> ids(const std::vector<Token>& tokens) {
        std::vector<int> result;
        result.reserve(tokens.size());
        for (const Token& token : tokens)
            result.push_back(id(token.text));
        return result;
    }

private:
    int id(QStringView text) {
        // The key borrows the token's characters and may be stored in the table like that, so the
        // text must outlive the interner.
        QString key = QString::fromRawData(text.data(), text.size());
        if (nfc_) {
            const icu::UnicodeString alias(false, reinterpret_cast<const UChar*>(text.utf16()),
                                           int32_t(text.size()));
            UErrorCode status = U_ZERO_ERROR;
            // Text that passes the quick check is already normalised and keeps the borrowed key.
            // Otherwise "e" plus U+0301 becomes U+00E9 and shares an id with the composed letter.
            // If ICU fails, the raw text remains the key.
            if (nfc_->spanQuickCheckYes(alias, status) != alias.length() && U_SUCCESS(status)) {
                const icu::UnicodeString normal = nfc_->normalize(alias, status);
                // A deep copy, because the normalised string ends with this block.
                if (U_SUCCESS(status))
                    key = QString(reinterpret_cast<const QChar*>(normal.getBuffer()), normal.length());
            }
        }
        auto it = table_.constFind(key);
        if (it != table_.constEnd())
            return it.value();
        const int next = int(table_.size());
        table_.insert(key, next);
        return next;
    }

    const icu::Normalizer2* nfc_ = nullptr;
    QHash<QString, int> table_;
};

// Appends parts, dropping empty ones and merging a part into the last segment when
// both are of one kind.
class Merger {
public:
    void add(DiffSegment::Kind kind, QStringView text) {
        if (text.isEmpty())
            return;
        if (!segments_.isEmpty() && segments_.last().kind == kind) {
            segments_.last().text += text;
            return;
        }
        segments_.append({int(segments_.size()), kind, text.toString()});
    }
    QList<DiffSegment> take() { return std::move(segments_); }

private:
    QList<DiffSegment> segments_;
};

// Lengths of longest common subsequences of the middles' suffixes: cell(i, j) is the
// length for A from token i and B from token j. Every row is kept bit-parallel (one bit
// per cell, marking where the row steps up), which is 16 times smaller than a table of
// counts and 64 cells per instruction to fill; the walk reads cells by counting bits.
class SuffixLcsTable {
public:
    // All rows start as ones, and a zero bit is a step up, so row n already says that an empty
    // rest of A has nothing in common with B. With m = 0 the rows hold no words at all.
    SuffixLcsTable(const int* aIds, qsizetype n, const int* bIds, qsizetype m)
        : m_(m), words_((m + 63) / 64), rows_(size_t((n + 1) * words_), ~uint64_t(0)) {
        // Bit k of a row stands for B[m - 1 - k], so that a row's low bits cover the
        // suffixes of B from the end: the bit-vector recurrence then runs over prefixes.
        int maxId = -1;
        for (qsizetype j = 0; j < m; ++j)
            maxId = std::max(maxId, bIds[j]);
        // Maps an id to the offset of its bit mask in masks, or -1 when B lacks it. Ids above
        // maxId occur in A alone and need no entry.
        std::vector<qsizetype> maskOf(size_t(maxId + 1), -1);
        std::vector<uint64_t> masks;
        for (qsizetype j = 0; j < m; ++j) {
            qsizetype& slot = maskOf[size_t(bIds[j])];
            if (slot < 0) {
                slot = qsizetype(masks.size());
                masks.resize(masks.size() + size_t(words_), 0);
            }
            // With m = 70, token 0 of B lands on k = 69, which is bit 5 of word 1.
            const qsizetype k = m - 1 - j;
            masks[size_t(slot + k / 64)] |= uint64_t(1) << (k % 64);
        }
        // Runs upwards because each row is computed from the one below it.
        for (qsizetype i = n - 1; i >= 0; --i) {
            const uint64_t* below = row(i + 1);
            uint64_t* current = rowMutable(i);
            const int id = aIds[i];
            const qsizetype slot = id <= maxId ? maskOf[size_t(id)] : -1;
            // A token that B lacks cannot lengthen a subsequence, so the row stays the same.
            if (slot < 0) {
                std::copy_n(below, words_, current);
                continue;
            }
            const uint64_t* match = &masks[size_t(slot)];
            // The addition spans the whole row, so its carry passes from word to word. With A =
            // [x] and B = [y, x] the mask is 01 and the low bits 11 become 10: one step, a length
            // of 1.
            uint64_t carry = 0;
            for (qsizetype w = 0; w < words_; ++w) {
                const uint64_t v = below[w];
                const uint64_t u = v & match[w];
                const uint64_t x = v + carry;
                const uint64_t sum = x + u;
                // At most one of the two additions can overflow: if x wraps it is 0, and then sum
                // equals u.
                carry = uint64_t(x < carry) | uint64_t(sum < u);
                current[w] = sum | (v & ~u);
            }
        }
    }

    // 0 <= i <= n, 0 <= j <= m.
    qsizetype cell(qsizetype i, qsizetype j) const {
        const qsizetype length = m_ - j; // bits 0 ..< length cover B from token j
        const uint64_t* bits = row(i);
        qsizetype ones = 0;
        const qsizetype full = length / 64;
        for (qsizetype w = 0; w < full; ++w)
            ones += std::popcount(bits[w]);
        // When the length is a multiple of 64 there is no partial word, and bits[full] could lie
        // past the end of the row. A length of 67 reads word 0 and the low three bits of word 1.
        if (const qsizetype rest = length % 64)
            ones += std::popcount(bits[full] & ((uint64_t(1) << rest) - 1));
        return length - ones;
    }

private:
    const uint64_t* row(qsizetype i) const { return rows_.data() + i * words_; }
    uint64_t* rowMutable(qsizetype i) { return rows_.data() + i * words_; }

    qsizetype m_;
    qsizetype words_;
    std::vector<uint64_t> rows_;
};

// Aligns the changed middles by a longest common subsequence of tokens.
void alignMiddle(const Token* a, const int* aIds, qsizetype n, const Token* b, const int* bIds, qsizetype m,
                 Merger& out) {
    const SuffixLcsTable table(aIds, n, bIds, m);
    auto cell = [&](qsizetype i, qsizetype j) { return table.cell(i, j); };

    QString removed;
    QString inserted;
    // Writes the removal before the insertion, whatever order the walk met them in.
    auto flush = [&] {
        out.add(DiffSegment::Kind::removed, removed);
        out.add(DiffSegment::Kind::inserted, inserted);
        removed.clear();
        inserted.clear();
    };

    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n || j < m) {
        // Taking a match at the front of both sides never shortens the common subsequence, so the
        // table isn't consulted here.
        if (i < n && j < m && aIds[i] == bIds[j]) {
            // Whitespace between two changes joins them: "old big" against "new small" yields one
            // removal and one insertion, not two of each around an equal space. With a change on
            // only one side of it, the whitespace stays equal.
            const bool joinsChange = a[i].whitespace && (!removed.isEmpty() || !inserted.isEmpty()) &&
                                     i + 1 < n && j + 1 < m && aIds[i + 1] != bIds[j + 1];
            if (joinsChange) {
                removed += a[i].text;
                inserted += b[j].text;
            } else {
                flush();
                out.add(DiffSegment::Kind::equal, a[i].text);
            }
            ++i;
            ++j;
        } else if (i == n) {
            inserted += b[j++].text;
        } else if (j == m) {
            removed += a[i++].text;
        } else if (cell(i, j + 1) >= cell(i + 1, j)) {
            inserted += b[j++].text;
        } else {
            removed += a[i++].text;
        }
    }
    flush();
}

} // namespace

QList<DiffSegment> diff(const QString& original, const QString& revised) {
    const std::vector<Token> a = tokens(original);
    const std::vector<Token> b = tokens(revised);
    Interner interner;
    const std::vector<int> aIds = interner.ids(a);
    const std::vector<int> bIds = interner.ids(b);
    const auto n = qsizetype(a.size());
    const auto m = qsizetype(b.size());

    qsizetype prefix = 0;
    while (prefix < n && prefix < m && aIds[size_t(prefix)] == bIds[size_t(prefix)])
        ++prefix;
    qsizetype suffix = 0;
    // Counts only tokens the prefix has left over. For "a a" against "a" the prefix takes B's one
    // token, so the suffix must stay 0.
    while (suffix < n - prefix && suffix < m - prefix &&
           aIds[size_t(n - 1 - suffix)] == bIds[size_t(m - 1 - suffix)])
        ++suffix;

    Merger out;
    for (qsizetype k = 0; k < prefix; ++k)
        out.add(DiffSegment::Kind::equal, a[size_t(k)].text);

    const qsizetype middleA = n - prefix - suffix;
    const qsizetype middleB = m - prefix - suffix;
    // The added 1 is the empty suffix on each side. Two middles of 2999 tokens make exactly
    // 9,000,000 cells and are still aligned; 3000 each are not.
    if ((middleA + 1) * (middleB + 1) > maximumTableCells ||
        std::max(middleA, middleB) > maximumMiddleTokens) {
        // All removals go first, so the merger can form a single segment of each kind.
        for (qsizetype k = prefix; k < prefix + middleA; ++k)
            out.add(DiffSegment::Kind::removed, a[size_t(k)].text);
        for (qsizetype k = prefix; k < prefix + middleB; ++k)
            out.add(DiffSegment::Kind::inserted, b[size_t(k)].text);
    } else {
        // Also handles an empty middle on either or both sides; the walk then only inserts, only
        // removes or does nothing.
        alignMiddle(a.data() + prefix, aIds.data() + prefix, middleA, b.data() + prefix, bIds.data() + prefix,
                    middleB, out);
    }

    for (qsizetype k = n - suffix; k < n; ++k)
        out.add(DiffSegment::Kind::equal, a[size_t(k)].text);
    return out.take();
}

// Punctuation doesn't split here, unlike in the tokens: "well-known, yes" counts as 2.
qsizetype wordCount(QStringView text) {
    qsizetype count = 0;
    Characters characters(text);
    qsizetype pieceStart = 0;
    auto closePiece = [&](qsizetype pieceEnd) {
        // Empty between neighbouring whitespace characters and at a text edge that is whitespace.
        if (pieceEnd == pieceStart)
            return;
        const QStringView piece = text.mid(pieceStart, pieceEnd - pieceStart);
        count += UnspacedScripts::appear(piece)
                     ? std::max<qsizetype>(1, UnspacedScripts::segmentedWordCount(piece))
                     : 1;
    };
    for (qsizetype pos = 0; pos < text.size();) {
        const qsizetype end = characters.end(pos);
        if (classify(codePointAt(text, pos)) == CharClass::whitespace) {
            closePiece(pos);
            pieceStart = end;
        }
        pos = end;
    }
    // The last piece has no whitespace after it to close it.
    closePiece(text.size());
    return count;
}

QStringList tokenize(QStringView text) {
    QStringList result;
    for (const Token& token : tokens(text))
        result.append(token.text.toString());
    return result;
}

} // namespace corvelle::WordDiff
