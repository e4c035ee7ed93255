/*
 * Pairs each of three constant frame tables with its element count to define the advanced panel's
 * film lists. Rows carry no label, so a frame is known only by its position and the row order must
 * stay.
 */
#include "core/mainwindow/FilmHolderTables.h"

#include <iterator>

namespace {

// clang-format off
const Rect32 sFilmSizeTable[] = {
    {4852, 7025, 8254, 9293},    {5386, 8504, 7559, 11717},   {5112, 7441, 9081, 12732},
    {5112, 7441, 10403, 12732},  {5112, 7441, 11726, 12732},  {5112, 7441, 12293, 12732},
    {5112, 7441, 13049, 12732},  {5112, 7441, 16356, 12732},
};
// Runs down one column, then the other; each frame stands upright, the first 8254 - 4852 = 3402
// high and 9293 - 7025 = 2268 wide.
const Rect32 s35mmSleeveSizeTable[] = {
    {4852, 7025, 8254, 9293},     {8443, 7025, 11845, 9293},    {12033, 7025, 15435, 9293},
    {15624, 7025, 19026, 9293},   {19214, 7025, 22616, 9293},   {22805, 7025, 26207, 9293},
    {4852, 10928, 8254, 13196},   {8443, 10928, 11845, 13196},  {12033, 10928, 15435, 13196},
    {15624, 10928, 19026, 13196}, {19214, 10928, 22616, 13196}, {22805, 10928, 26207, 13196},
};
// Unlike the sleeve's, these frames lie sideways: 7559 - 5386 = 2173 high, 11717 - 8504 = 3213
// wide.
const Rect32 s35mmMountSizeTable[] = {
    {5386, 8504, 7559, 11717},   {10772, 8504, 12945, 11717},
    {16157, 8504, 18330, 11717}, {21543, 8504, 23716, 11717},
};
// clang-format on

}  // namespace

TItem<Rect32> CAdvMain::sFilmSizeItems(sFilmSizeTable, std::size(sFilmSizeTable));
TItem<Rect32> CAdvMain::sFilm35mmSleeveItems(s35mmSleeveSizeTable, std::size(s35mmSleeveSizeTable));
TItem<Rect32> CAdvMain::sFilm35mmMountItems(s35mmMountSizeTable, std::size(s35mmMountSizeTable));
