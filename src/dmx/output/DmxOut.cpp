/*
 * Reads an output record's serial text as a number and compares two records field by field.
 */
#include "dmx/output/DmxOut.h"

#include <climits>

int DmxOut::getSerialNumber() const
{
    // The leading decimal digits, like atoi, but saturating instead of overflowing.
    long long value = 0;
    auto text = hwSerial.trimStart();
    int i = 0;
    bool negative = false;

    if (text[0] == '-' || text[0] == '+')
    {
        negative = text[0] == '-';
        ++i;
    }

    // Digits stop at the first other character, so " 12ab" gives 12 and "ab" gives 0. The clamp in
    // each step keeps the product far inside long long: "99999999999" ends as 2147483647.
    for (; i < text.length() && juce::CharacterFunctions::isDigit (text[i]); ++i)
        value = std::min<long long> (value * 10 + (text[i] - '0'), INT_MAX);

    return (int) (negative ? -value : value);
}

bool DmxOut::operator== (const DmxOut& other) const
{
    return isArtnet == other.isArtnet && isOpenBox == other.isOpenBox && universeMask == other.universeMask &&
           hwSerial == other.hwSerial && broadcast == other.broadcast && ipAddress == other.ipAddress &&
           net == other.net && subnet == other.subnet && universe == other.universe;
}
