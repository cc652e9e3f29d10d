/* EDIT menus: a list of menus picked with F1-F3, then one "Label:value" line
   per setting; PAGE moves between settings, the wheel changes the value. */
#ifndef M14_MENU_H
#define M14_MENU_H

#include <stdint.h>

#define MENU_IGNORED 0
#define MENU_HANDLED 1
#define MENU_OPENED  2
#define MENU_LIST    3
#define MENU_LEAVE   4

void menu_open (void);
uint8_t menu_key (uint8_t key, uint8_t part);
void menu_wheel (int8_t dir, uint8_t part);
void menu_show_list (void);
void menu_show_item (uint8_t part);
void menu_apply_midi (void);

/* from ui.c */
void send_eq (uint8_t which);
void send_fx (uint8_t unit, uint8_t macro);

#endif
