// Names shared by the drawing and selection code.
#pragma once

#include <array>

// DRAWING columns of the piping-rule values, in rule order.
inline constexpr std::array<const char*, 22> DrawingRuleColumns = {
    "DR_LEN_OU_IU",          "DR_LEN_TOTAL",          "DR_LEN_TOTAL_FIRST_MKIT_IU", "DR_HEIGHT_OU_IU",
    "DR_HEIGHT_BTW_IU",      "DR_LEN_FIRST_MKIT_IU",  "DR_LOWEST_IU",               "DR_HIGHTEST_IU",
    "DR_LEN_BTW_MKIT_AND_IU", "DR_HEIGHT_BTW_CHBOX", "DR_HEIGHT_BTW_IU_SAME_CHBOX", "DR_LEN_TOTAL_AFTER_CHBOX",
    "DR_HEIGHT_BTW_MK_AND_IU", "DR_LEN_OU_MK",        "DR_OIL_TO_PROVIDE",          "DR_LENGTH_BTW_IU_TWIN",
    "DR_LENGTH_BTW_IU_TRIPLE", "DR_LENGTH_BTW_IU_QUAD", "DR_LEN_TOTAL_2",           "DR_LEN_BTW_MKIT_AND_IU_2HP",
    "DR_BAL_RULE_RATIO",     "DR_BAL_RULE_LEN_F_L_IU"};

// Keywords of the drawing items' texts.
inline constexpr std::array<const char*, 3> DrawingItemKeywords = {"IP", "OP", "LABELS"};
// Prefixes of the item descriptions.
inline constexpr std::array<const char*, 5> ItemDescriptionPrefixes = {"RCS:", "IR:", "Timer:", "RS:", "DK:"};
inline constexpr const char* KeywordRcsGroup = "RCSGRP";
