/*
 * Holds two pairs of parallel tables, one of size ids and one of dimensions, with their element
 * counts. An id's index in its own table selects the dimensions: id 1 is at index 6 here, giving
 * 9922 x 14032.
 */
#include "core/mainwindow/SupportedSizes.h"

// clang-format off
const UInt32 sSupportedSizeTable[] = {53, 16, 14, 24, 25, 2, 1, 3, 0, 4, 6, 11};
const SPaperSize sPaperSizeTable[] = {
    {4252, 2600},   {4800, 7200},   {7200, 4800},   {6993, 9922},   {9922, 6993},   {8600, 12142},
    {9922, 14032},  {10208, 13200}, {10208, 14032}, {10205, 16800}, {12142, 17197}, {14032, 19843},
};

// Never mix the pairs: id 16 is 4800 x 7200 in the standard pair but 4725 x 6993 in this one.
const UInt32 sSupportedSizeTableJap[] = {53, 7, 5, 16, 14, 13, 22, 24, 25, 2, 1, 3, 0, 6, 11};
const SPaperSize sPaperSizeTableJap[] = {
    {4252, 2600},   {4205, 6000},   {6000, 4205},   {4725, 6993},   {6993, 4725},
    {6000, 8410},   {8410, 6000},   {6993, 9922},   {9922, 6993},   {8600, 12142},
    {9922, 14032},  {10208, 13200}, {10208, 14032}, {12142, 17197}, {14032, 19843},
};
// clang-format on

const UInt32 sSupportedSizeTableCount =
    sizeof(sSupportedSizeTable) / sizeof(sSupportedSizeTable[0]);
const UInt32 sPaperSizeTableCount = sizeof(sPaperSizeTable) / sizeof(sPaperSizeTable[0]);
const UInt32 sSupportedSizeTableJapCount =
    sizeof(sSupportedSizeTableJap) / sizeof(sSupportedSizeTableJap[0]);
const UInt32 sPaperSizeTableJapCount = sizeof(sPaperSizeTableJap) / sizeof(sPaperSizeTableJap[0]);

// Stops the build when a row is added to only one table of a pair; it cannot detect rows in a
// different order.
static_assert(sizeof(sSupportedSizeTable) / sizeof(UInt32) ==
              sizeof(sPaperSizeTable) / sizeof(SPaperSize));
static_assert(sizeof(sSupportedSizeTableJap) / sizeof(UInt32) ==
              sizeof(sPaperSizeTableJap) / sizeof(SPaperSize));
