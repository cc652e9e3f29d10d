/* Fixed tables in the image, read by the rest of the instrument at these offsets. */
#ifndef M14_TABLES_H
#define M14_TABLES_H

#include <stdint.h>
#include "image_map.h"

#define KNOBS 35
#define KNOB_RECORD ZM14_KNOB_RECORD_SIZE
/* knob record bytes */
#define KR_SECTION 0
#define KR_KIND    1
#define KR_CC      2
#define KR_FIELD   3
#define KR_LIST    5      /* list knob: built-in list count - 1 */

#define KIND_SOUND    1
#define KIND_LIST     2
#define KIND_LEVEL    7
#define KIND_TUNE     8
#define KIND_CUTOFF   11
#define KIND_RESO     12
#define KIND_ATTACK   13
#define KIND_DECAY    14
#define KIND_SUSTAIN  15
#define KIND_ENVMOD   18
#define KIND_GLIDE    27
#define KIND_ACCENT   29
#define KIND_MASTER   254
#define KIND_OVERBLAST 255

#define EXAMPLES 32

#ifndef TABLES_DEFINED_HERE
extern __code const uint8_t knob_table[KNOBS][KNOB_RECORD];
extern __code const uint8_t converter_map[KNOBS];
extern __code const uint8_t example_sounds[EXAMPLES][32];
#endif

#endif
