/*
 * Keeps the chooser's shared state and declines every choice without drawing.
 */
#include "tree/chooser.h"

DirEntry* ChooserCursor = nullptr;
int ChooserRow = 2;
EntryMark ChooserTopEntry, ChooserBottomEntry;
int ChooserLastRow = 2;

// Overwrites any earlier confirmed value and leaves ChooserCursor unchanged.
void ChooseDirectory(DirEntry*, bool& confirmed) { confirmed = false; }
void DrawChooser(DirEntry*, int, int) {}
