/* rand() and srand() as the GNU C library computes them, for the browser
 * build. AdPlug's emulated chip draws the noise of its snare, cymbal and
 * hi-hat from rand(), and the bank renders those drums; with the browser's
 * C library (musl) the noise, and so the bank, would differ from what the
 * command line writes on Debian. This is glibc's default generator
 * (random() of TYPE_3: an additive feedback generator over 31 words,
 * seeded by a linear congruence, its first 310 outputs discarded). */
#include <stdint.h>
#include <stdlib.h>

enum { kDegree = 31, kSeparation = 3, kDiscard = 310 };

static int32_t words[kDegree];
static int front = kSeparation; /* glibc's fptr */
static int rear = 0;            /* and rptr */
static int seeded = 0;

static int32_t step(void) {
  /* The word at the front gains the word at the rear, as unsigned 32-bit
   * numbers; both move on by one, round the 31 words. */
  const uint32_t v = (uint32_t)words[front] + (uint32_t)words[rear];
  words[front] = (int32_t)v;
  front = (front + 1) % kDegree;
  rear = (rear + 1) % kDegree;
  return (int32_t)(v >> 1);
}

void srand(unsigned seed) {
  int32_t word = seed == 0 ? 1 : (int32_t)seed;
  words[0] = word;
  for (int i = 1; i < kDegree; ++i) {
    /* word = 16807 * word % 2147483647, without overflow (Schrage). */
    const int32_t hi = word / 127773;
    const int32_t lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    words[i] = word;
  }
  front = kSeparation;
  rear = 0;
  seeded = 1;
  for (int i = 0; i < kDiscard; ++i) step();
}

int rand(void) {
  if (!seeded) srand(1);
  return step();
}
