/*
 * Holds the constant data that ties panes to help text: a row pairs a pane's four-character ID
 * with a string list and an item in it. CBalloon copies the rows of one table and searches them
 * for the pane under the mouse, then for the views around it, so an ID has to be distinct only
 * within its table. Several rows may point at one item, which gives several panes the same text.
 * The tip arrays take their bounds from the header's enum, so a row and its count have to change
 * together.
 */
#include "core/uikit/BalloonTables.h"

// The main window: the buttons, the tools, the advanced panel's sections.
const SBalloonTip sBalloonMain[kBalloonMainCount] = {
    {Fcc("PrvB"), 16100, 2},  {Fcc("Scan"), 16100, 3},  {Fcc("Cler"), 16100, 5},
    {Fcc("ZomB"), 16100, 6},  {Fcc("MuPh"), 16101, 6},  {Fcc("sIms"), 16101, 8},
    {Fcc("sPps"), 16101, 9},  {Fcc("SScn"), 16100, 3},  {Fcc("Prev"), 16100, 2},
    {Fcc("sOsz"), 16101, 12}, {Fcc("sAsp"), 16101, 13},

    {Fcc("tCrp"), 16102, 1},  {Fcc("tMvI"), 16102, 2},  {Fcc("tZom"), 16102, 3},
    {Fcc("AuCr"), 16102, 4},  {Fcc("NePo"), 16102, 5},  {Fcc("Mirr"), 16102, 6},
    {Fcc("t270"), 16102, 7},  {Fcc("t 90"), 16102, 8},  {Fcc("tRlr"), 16102, 9},
    {Fcc("tIfo"), 16102, 11}, {Fcc("ThuB"), 16102, 12}, {Fcc("SAuC"), 16102, 4},
    {Fcc("SMir"), 16102, 6},  {Fcc("St27"), 16102, 7},  {Fcc("St90"), 16102, 8},
    {Fcc("StIf"), 16102, 11}, {Fcc("SThu"), 16102, 12},

    {Fcc("aCMd"), 16103, 1},  {Fcc("aCRs"), 16103, 2},  {Fcc("aWid"), 16103, 3},
    {Fcc("aHei"), 16103, 4},  {Fcc("aUnt"), 16103, 5},  {Fcc("KPro"), 16103, 6},
    {Fcc("aWiS"), 16103, 7},  {Fcc("aHeS"), 16103, 8},  {Fcc("aSca"), 16103, 9},
    {Fcc("arSc"), 16103, 9},  {Fcc("MuCp"), 16103, 10}, {Fcc("RsMc"), 16103, 11},
    {Fcc("aFSz"), 16103, 13}, {Fcc("aIms"), 16101, 8},  {Fcc("OsIC"), 16101, 13},

    {Fcc("ToLo"), 16104, 4},  {Fcc("ToSa"), 16104, 5},  {Fcc("TnBC"), 16104, 7},
    {Fcc("TnGm"), 16104, 10}, {Fcc("TnHg"), 16104, 14}, {Fcc("TnCv"), 16104, 18},
    {Fcc("TnBW"), 16104, 38},

    {Fcc("aPSz"), 16106, 2},  {Fcc("moIr"), 16106, 3},  {Fcc("unSh"), 16106, 4},
    {Fcc("reDu"), 16106, 5},  {Fcc("caLi"), 16106, 13}, {Fcc("Pref"), 16106, 14},
    {Fcc("hiQu"), 16106, 15}, {Fcc("scCa"), 16106, 16}, {Fcc("gerC"), 16106, 20},
    {Fcc("gerG"), 16106, 21},

    {Fcc("auTs"), 16104, 22}, {Fcc("ToSe"), 16104, 35}, {Fcc("reSe"), 16104, 37},
    {Fcc("SOSz"), 16103, 18}, {Fcc("vExp"), 16106, 22}, {Fcc("maCh"), 16106, 19},
    {Fcc("maEd"), 16106, 17}, {Fcc("maAr"), 16106, 17}, {Fcc("GEts"), 16106, 24},
    {Fcc("ReSe"), 16106, 25},
};

// The preferences window. Its second "OfEd" row is never reached.
const SBalloonTip sBalloonPref[kBalloonPrefCount] = {
    {Fcc("aCoD"), 16107, 1},  {Fcc("aPTA"), 16107, 3},  {Fcc("aPTC"), 16107, 4},
    {Fcc("aPTN"), 16107, 5},  {Fcc("aATA"), 16107, 6},  {Fcc("aAuQ"), 16107, 7},
    {Fcc("auTo"), 16107, 8},  {Fcc("Whit"), 16107, 9},  {Fcc("Test"), 16106, 9},
    {Fcc("TmpF"), 16107, 11}, {Fcc("TmpB"), 16107, 11}, {Fcc("OfEd"), 16107, 13},
    {Fcc("OfSp"), 16107, 14}, {Fcc("pBit"), 16107, 15}, {Fcc("aSou"), 16107, 17},
    {Fcc("aTar"), 16107, 18}, {Fcc("aMni"), 16107, 19}, {Fcc("NoCl"), 16107, 20},
    {Fcc("aCSR"), 16107, 21}, {Fcc("aCSC"), 16107, 22}, {Fcc("aCRO"), 16107, 23},
    {Fcc("aNON"), 16107, 24}, {Fcc("SiCk"), 16107, 25}, {Fcc("BigB"), 16107, 26},
    {Fcc("MedB"), 16107, 27}, {Fcc("SmaB"), 16107, 28}, {Fcc("PlyM"), 16108, 1},
    {Fcc("PlyB"), 16108, 2},  {Fcc("FinS"), 16108, 3},  {Fcc("FinB"), 16108, 4},
    {Fcc("OfEd"), 16106, 12},
};

// The three mRs panes share item 2. With Mudb they draw on list 16103, where the main window's
// aCMd and aCRs rows use the same two items, so an edit of those strings shows in both windows.
const SBalloonTip sBalloonMulti[kBalloonMultiCount] = {
    {Fcc("Mudb"), 16103, 1}, {Fcc("mRs1"), 16103, 2}, {Fcc("mRs2"), 16103, 2},
    {Fcc("mRs3"), 16103, 2}, {Fcc("mMag"), 16109, 3}, {Fcc("mMlp"), 16109, 1},
    {Fcc("mMDi"), 16109, 2},
};

// The rows take items 1 to 10 of list 16110 in order, so an item inserted in the middle of that
// list shifts the text of the rows after it.
const SBalloonTip sBalloonCustom[kBalloonCustomCount] = {
    {Fcc("Taru"), 16110, 1},  {Fcc("Haba"), 16110, 2}, {Fcc("Taka"), 16110, 3},
    {Fcc("Cont"), 16110, 4},  {Fcc("Sure"), 16110, 5}, {Fcc("Hozo"), 16110, 6},
    {Fcc("Saku"), 16110, 7},  {Fcc("Tuka"), 16110, 8}, {Fcc("Toji"), 16110, 9},
    {Fcc("CusY"), 16110, 10},
};

// An ID can recur in another table with other text: vExp is item 24 here, item 27 in the gamma
// table and item 22 of list 16106 in the main one. Three panes share item 8 and three share item
// 9.
const SBalloonTip sBalloonBriCont[kBalloonBriContCount] = {
    {Fcc("vExp"), 16104, 24}, {Fcc("Rset"), 16104, 25}, {Fcc("Clse"), 16104, 26},
    {Fcc("Chnl"), 16104, 6},  {Fcc("TnCo"), 16104, 8},  {Fcc("TnBr"), 16104, 9},
    {Fcc("TnCe"), 16104, 8},  {Fcc("TnBe"), 16104, 9},  {Fcc("arCe"), 16104, 8},
    {Fcc("arBe"), 16104, 9},
};

// TnSG and ArSG share item 11, TnMG and ArMG share item 12, and TnGa has item 13 to itself.
const SBalloonTip sBalloonGamma[kBalloonGammaCount] = {
    {Fcc("vExp"), 16104, 27}, {Fcc("Rset"), 16104, 28}, {Fcc("Clse"), 16104, 29},
    {Fcc("Chnl"), 16104, 6},  {Fcc("TnGa"), 16104, 13}, {Fcc("TnSG"), 16104, 11},
    {Fcc("TnMG"), 16104, 12}, {Fcc("ArMG"), 16104, 12}, {Fcc("ArSG"), 16104, 11},
};

// Nine panes share three items, 15 to 17, with three panes on each. TnBW is item 17 here but item
// 38 in the main table.
const SBalloonTip sBalloonHist[kBalloonHistCount] = {
    {Fcc("Gray"), 16104, 30}, {Fcc("Rset"), 16104, 31}, {Fcc("Clse"), 16104, 32},
    {Fcc("Chnl"), 16104, 6},  {Fcc("TnBB"), 16104, 15}, {Fcc("TnHB"), 16104, 15},
    {Fcc("TnBM"), 16104, 16}, {Fcc("TnHM"), 16104, 16}, {Fcc("TnBW"), 16104, 17},
    {Fcc("TnHW"), 16104, 17}, {Fcc("ArHB"), 16104, 15}, {Fcc("ArHM"), 16104, 16},
    {Fcc("ArHW"), 16104, 17},
};

// Chnl is item 6 of list 16104 in five tables, this one included, so a change to that string shows
// in all of them.
const SBalloonTip sBalloonToneCurve[kBalloonToneCurveCount] = {
    {Fcc("Rset"), 16104, 33},
    {Fcc("Clse"), 16104, 34},
    {Fcc("Chnl"), 16104, 6},
    {Fcc("TnSC"), 16104, 19},
};

// With two rows only, another pane gets a tag here only when a view around it carries one of these
// IDs.
const SBalloonTip sBalloonAfterHist[kBalloonAfterHistCount] = {
    {Fcc("Chnl"), 16104, 6},
    {Fcc("Clse"), 16104, 36},
};

// The only table with text in list 16105; bwEd and bwAr share item 2.
const SBalloonTip sBalloonHalftone[kBalloonHalftoneCount] = {
    {Fcc("Rset"), 16105, 1}, {Fcc("Clse"), 16105, 4}, {Fcc("bwEd"), 16105, 2},
    {Fcc("bwAr"), 16105, 2}, {Fcc("HtSS"), 16105, 3},
};

// The count is stored because a pointer to the rows no longer knows their number. A new table
// needs a row here and a larger bound here and in the header; a bound raised alone leaves a last
// entry with null pointers.
const SBalloonTable kBalloonTables[10] = {
    {"sBalloonMain", sBalloonMain, kBalloonMainCount},
    {"sBalloonPref", sBalloonPref, kBalloonPrefCount},
    {"sBalloonMulti", sBalloonMulti, kBalloonMultiCount},
    {"sBalloonCustom", sBalloonCustom, kBalloonCustomCount},
    {"sBalloonBriCont", sBalloonBriCont, kBalloonBriContCount},
    {"sBalloonGamma", sBalloonGamma, kBalloonGammaCount},
    {"sBalloonHist", sBalloonHist, kBalloonHistCount},
    {"sBalloonToneCurve", sBalloonToneCurve, kBalloonToneCurveCount},
    {"sBalloonAfterHist", sBalloonAfterHist, kBalloonAfterHistCount},
    {"sBalloonHalftone", sBalloonHalftone, kBalloonHalftoneCount},
};
