// The messages between the page and its worker. Every message has a
// `type`; every request has an `id`, which its reply carries back, so that
// a reply (or its failure) finds the request it answers.
//
// Page to worker:
//   convert { id, name, mode, bytes, bank }  bytes: the file's
//                                      ArrayBuffer, or null when it could
//                                      not be read; a MIDI file (.mid,
//                                      .midi) goes back to a RIX song, with
//                                      bank the bytes of the bank chosen
//                                      beside it, or null (mode unused)
//   listen  { id, song, midi, bank }   song, midi and bank as bytes; an
//                                      empty bank: the chip alone
//   pick    { id, names }              which of these names folder mode
//                                      takes
//   pair    { id, names }              which of these names is the bank
//                                      the command line reads beside each
// Worker to page:
//   converted { id, results }  one result per MIDI file the input gave:
//                              { rc, line, name, notes, ticks, midiName,
//                              bankName, midi, bank, roll, start, end };
//                              an archive of songs (.MKF) gives one per
//                              entry that is not empty, each with where
//                              its song lies in the archive (start, end;
//                              0, 0 for a song of its own), then the
//                              summary line's (rc not 0, no files), as
//                              archive mode prints them; name is what
//                              the page calls the song; a MIDI file's
//                              has its song instead, { rixName, rix,
//                              ownBank }: the patches from its bank
//   audio     { id, chipWav, midiWav }  WAV files; midiWav empty without
//                                       a bank
//   picked    { id, keep }     a boolean per name
//   paired    { id, banks }    per name, the index of its bank among the
//                              names (a MIDI file's), or -1
//   failed    { id, message }  the request could not be answered
//
// The one-file page starts its worker as a boot of a few lines
// (kBootSource in client.js) and sends it one more message, boot
// { scripts }, the texts of the scripts the worker then runs.
export const Request = Object.freeze({ convert: 'convert', listen: 'listen', pick: 'pick', pair: 'pair' });
export const Reply = Object.freeze({ converted: 'converted', audio: 'audio', picked: 'picked', paired: 'paired', failed: 'failed' });
export const kBoot = 'boot';
