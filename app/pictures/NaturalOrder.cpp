/*
 * Compares two names piece by piece. Digit runs found at the same place in both are taken as whole
 * numbers, and every other byte compares by its unsigned value.
 */
#include "NaturalOrder.h"

#include <cctype>

namespace {

// The length of the run of digits at the start of text.
qsizetype DigitRun(QByteArrayView text) {
    qsizetype length = 0;
    while (length < text.size() && std::isdigit(static_cast<unsigned char>(text[length]))) {
        ++length;
    }
    return length;
}

}  // namespace

bool NaturalLess(QByteArrayView a, QByteArrayView b) {
    while (!a.isEmpty() && !b.isEmpty()) {
        const qsizetype digitsA = DigitRun(a);
        const qsizetype digitsB = DigitRun(b);
        if (digitsA > 0 && digitsB > 0) {
            // By value: leading zeros aside, the longer run is the larger.
            QByteArrayView numberA = a.first(digitsA);
            QByteArrayView numberB = b.first(digitsB);
            // Leading zeros are dropped but one digit is kept, so "000" compares as "0".
            while (numberA.size() > 1 && numberA.front() == '0') {
                numberA = numberA.sliced(1);
            }
            while (numberB.size() > 1 && numberB.front() == '0') {
                numberB = numberB.sliced(1);
            }
            if (numberA.size() != numberB.size()) {
                return numberA.size() < numberB.size();
            }
            // With equal lengths and no leading zeros, byte order is numeric order; "2" against
            // "10" has already been decided above by length.
            if (const int order = numberA.compare(numberB); order != 0) {
                return order < 0;
            }
            // "f007" and "f7" have equal values, so "f7" comes first.
            if (digitsA != digitsB) {  // the same value: fewer zeros first
                return digitsA < digitsB;
            }
            a = a.sliced(digitsA);
            b = b.sliced(digitsB);
            continue;
        }
        const auto byteA = static_cast<unsigned char>(a.front());
        const auto byteB = static_cast<unsigned char>(b.front());
        if (byteA != byteB) {
            return byteA < byteB;
        }
        a = a.sliced(1);
        b = b.sliced(1);
    }
    // When one name is a prefix of the other, the shorter comes first; equal names give false.
    return a.size() < b.size();
}
