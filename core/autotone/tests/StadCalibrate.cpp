// Prints the recognition features of the synthetic page set for a few log
// clip bases: the figures the shipped thresholds were chosen from.
//   stad_calibrate [log clip base ...]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/autotone/tests/StadTestSupport.h"
#include "core/autotone/tests/SyntheticPages.h"

using namespace stadtest;

// Renders each page once as 16-bit colour, then for every clip base converts it to grey and colour
// at 8 and 16 bits, counts its histograms, runs recognition on them and prints one row of slopes
// per variant. Counting has to come before recognition, which works from the histograms left in
// the context.
int main(int argc, char** argv) {
  std::vector<double> clips;
  for (int a = 1; a < argc; ++a) clips.push_back(std::atof(argv[a]));
  if (clips.empty()) clips = {3.0};
  const Kind kinds[] = {Kind::kText,  Kind::kTintedText, Kind::kIllustration,
                        Kind::kPhoto, Kind::kDarkPhoto,  Kind::kLightPhoto};
  std::vector<Image> pages;
  // Pages are stored by kind, then by resolution; the loops below must nest the same way, since
  // they find a page by a running index. Dark photo at 300 dpi, for example, is 4 * 2 + 1 = 9.
  for (Kind kind : kinds) {
    for (UInt32 dpi : {75u, 300u}) pages.push_back(Render(kind, dpi, 3, 16));
  }
  for (double clip : clips) {
    size_t page = 0;
    for (Kind kind : kinds) {
      for (UInt32 dpi : {75u, 300u}) {
        const Image& source = pages[page++];
        for (UInt16 colors : {1, 3}) {
          for (UInt16 bits : {8, 16}) {
            Image im = Convert(source, colors, bits);
            // A fresh context for each variant keeps counts and slopes of the previous one out of
            // this row.
            Context ctx;
            ctx->IPPforSTAD.LogBaseClip = float(clip);
            UInt16 type = 0;
            if (colors == 1) {
              if (bits == 8)
                AdaptiveGammaCountHeap_MONO_8bit(ctx.get(), &im.info, im.pixels.data());
              else
                AdaptiveGammaCountHeap_MONO_Upper16bit(ctx.get(), &im.info, im.pixels.data());
              AdaptiveGammaDocumentRecognize_MONO(ctx.get(), &im.info, &type);
              std::printf("%.2f|%s|%u|1|%u|%.4f %.4f\n", clip, KindName(kind), dpi, bits, ctx->KxM,
                          ctx->KyM);
            } else {
              if (bits == 8)
                AdaptiveGammaCountHeap_RGB_24bit(ctx.get(), &im.info, im.pixels.data());
              else
                AdaptiveGammaCountHeap_RGB_Upper48bit(ctx.get(), &im.info, im.pixels.data());
              AdaptiveGammaDocumentRecognize_RGB(ctx.get(), &im.info, &type);
              // A single channel that cannot be characterised makes the type unknown, so the mark
              // warns against reading that row's slopes as a normal result.
              std::printf("%.2f|%s|%u|3|%u|%.4f %.4f %.4f %.4f %.4f %.4f%s\n", clip, KindName(kind),
                          dpi, bits, ctx->KxR, ctx->KxG, ctx->KxB, ctx->KyR, ctx->KyG, ctx->KyB,
                          type == kStadDocUnknown ? " unknown" : "");
            }
          }
        }
      }
    }
  }
  return 0;
}
