/*
 * Folds the product version numbers set by the build into one packed value.
 */
#include "support/TvModuleVersion.h"

#include "support/TvVersion.h"

#ifndef QST_VERSION_MAJOR
#error "the build defines the product version (QST_VERSION_MAJOR and the rest)"
#endif

std::uint32_t PackProductVersion(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                 std::uint32_t d) {
    // Minor 30 splits into 3 and 0; a minor of 130 gives the same, as the hundreds are dropped.
    const std::uint32_t minorPart = b % 100;
    // The letters run from 'a' to 'y': 25 gives 'y', and 26 wraps to no letter.
    const std::uint32_t letter = d % 26;
    return PackVersion(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(minorPart / 10),
                       static_cast<std::uint8_t>(minorPart % 10), static_cast<std::uint8_t>(c),
                       letter == 0 ? 0 : static_cast<std::uint8_t>('a' + letter - 1));
}

std::uint32_t GetModuleVersion() {
    return PackProductVersion(QST_VERSION_MAJOR, QST_VERSION_MINOR, QST_VERSION_SUB,
                              QST_VERSION_BUILD);
}
