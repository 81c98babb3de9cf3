# The core: a song's bytes in, files' bytes out, printing nothing. One
# folder a layer, each including only those before it in this list. The
# native build and the page's emscripten build (web/CMakeLists.txt) both
# compile exactly these sources, with the same warnings.
set(FMQUILL_CORE_SOURCES
  io/file.cpp io/folder.cpp io/system_posix.cpp io/system_windows.cpp io/wide.cpp
  chip/drums.cpp chip/envelope.cpp chip/opl_tap.cpp chip/pitch.cpp chip/voice.cpp
  capture/drum_capture.cpp capture/note_capture.cpp capture/play.cpp
  midi/beat.cpp midi/envelope_model.cpp midi/full_writer.cpp midi/gm.cpp midi/gm_names.cpp
  midi/gm_timbres.cpp midi/harmonics.cpp midi/hearing.cpp midi/key.cpp midi/kit.cpp
  midi/midi_writer.cpp midi/plan.cpp midi/presets.cpp midi/roll.cpp midi/score.cpp midi/smf.cpp
  midi/smf_reader.cpp midi/tempo.cpp midi/timbre.cpp midi/timbre_cache.cpp midi/timbre_choice.cpp
  midi/timbre_distance.cpp midi/tracks.cpp midi/translate.cpp
  sf2/bank.cpp sf2/bank_cache.cpp sf2/budget.cpp sf2/carried.cpp sf2/render.cpp sf2/soundfont.cpp
  rix/arrange.cpp rix/check.cpp rix/gm_envelopes.cpp rix/gm_key_levels.cpp rix/gm_voices.cpp
  rix/instrument.cpp rix/song_writer.cpp
  convert/archive.cpp convert/back.cpp convert/batch.cpp convert/convert.cpp convert/lines.cpp
  convert/names.cpp)
list(TRANSFORM FMQUILL_CORE_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")

# Warnings for our own code only; AdPlug's headers come in as SYSTEM.
set(FMQUILL_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow)

# The version a full file's conductor track names: the project's, read
# from the top CMakeLists.txt as scripts/version.sh reads it, so that the
# page's core says the same as the native one.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt" _fmquill_project
     REGEX "^project\\(fmquill VERSION ")
string(REGEX REPLACE ".*VERSION ([0-9.]+).*" "\\1" FMQUILL_CORE_VERSION "${_fmquill_project}")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/midi/full_writer.cpp PROPERTIES
  COMPILE_DEFINITIONS "FMQUILL_VERSION=\"${FMQUILL_CORE_VERSION}\"")
