#ifndef M14_FACTORY_H
#define M14_FACTORY_H

#include <stdint.h>

void factory_settings (void);
void factory_pattern (uint8_t pattern);
void factory_bank (uint8_t part);
void factory_current (void);
void validate_memory (void);   /* rebuilds every structure whose check fails */
void initialize_all (void);

#endif
