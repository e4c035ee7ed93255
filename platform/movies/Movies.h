// Movie services, the least a sound player needs: a sound file opened as a
// movie, started, stepped and asked whether it is done.
//
// Files are decoded by the sound module (platform/movies/SoundModule.h,
// libsndfile: WAVE, AIFF, MP3), loaded on the first EnterMovies; MIDI and
// anything else it cannot read is no movie. A movie plays on the default
// sound device when one opens, in steps (MoviesTask) that never block. With
// no device, with the virtual clock (tests) or with VELLUMIX_SOUND=off it
// plays silently: it is done once its duration has passed on the platform
// clock, so a player behaves the same with and without a device. Every
// movie started is recorded in the kit's session for tests.
//
// Movies are used by the cooperative threads, one at a time; nothing here
// is locked.
#pragma once

#include <string>
#include <vector>

#include "platform/MacTypes.h"
#include "platform/files/Files.h"

struct MovieObject;
using Movie = MovieObject*;

enum : OSErr {
  movieToolboxUninitialized = -2020,  // EnterMovies not called, or it failed
  invalidMovie = -2010,               // not a sound the decoder reads
  badFileFormat = -208,
};
enum : SInt16 { newMovieActive = 1 };

// Loads the sound module; fails when it cannot be loaded. Calls nest: each
// successful one is matched by an ExitMovies.
OSErr EnterMovies();
void ExitMovies();
OSErr GetMoviesError();

// A movie file opened for reading: its reference, for NewMovieFromFile.
OSErr OpenMovieFile(const FSSpec* fileSpec, SInt16* resRefNum, SInt8 permission);
OSErr CloseMovieFile(SInt16 resRefNum);
// The file's sound as a movie; the file may be closed afterwards.
OSErr NewMovieFromFile(Movie* theMovie, SInt16 resRefNum, SInt16* resId, StringPtr resName,
                       SInt16 newMovieFlags, Boolean* dataRefWasChanged);
void StartMovie(Movie theMovie);
Boolean IsMovieDone(Movie theMovie);
// One step: tops up the device's buffer (or reads what has come due when
// silent), never waiting; a step reads at most four blocks of 4096 frames.
// A null movie, or one not started or ended, is left alone.
void MoviesTask(Movie theMovie, long maxMilliSecToUse);
void DisposeMovie(Movie theMovie);

namespace kit {

// One movie as it played.
struct MovieRecord {
  std::string path;
  UInt32 durationTicks = 0;  // from the decoder's frame count and rate
  UInt32 startTick = 0;      // StartMovie
  UInt32 endTick = 0;        // DisposeMovie (0 while it lives)
  bool finished = false;     // played to its end
  bool audible = false;      // on a sound device
};

// The movies started in this session, in order, and how often movie
// services were entered and left.
const std::vector<MovieRecord>& PlayedMovies();
int MoviesEntered();
int MoviesLeft();

}  // namespace kit
