#pragma once

enum class ScreenClass { Phone, Tablet, Desktop };

// Breakpoints on the window width in logical pixels: below 720 phone, below
// 1100 tablet, else desktop (a width that is not a number counts as desktop).
ScreenClass screenClass(double width);
bool isWide(double width);

// How many cells of cellWidth fit into width, kept between 2 and maxColumns.
int gridColumnsFor(double width, double cellWidth, int maxColumns);
