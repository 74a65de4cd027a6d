/* The curses peer of the screen benchmark: the same drawing as say.prg,
 * full.prg and onecell.prg, through mvaddstr and refresh.
 *   peer say      100,000 texts of 10 characters at scattered places,
 *                 the screen refreshed after each 1,000
 *   peer full     every cell of the 80x25 screen drawn once
 *   peer onecell  the same, then one cell changed and refreshed
 *   peer empty    nothing drawn (the start and the end alone)
 */
#include <curses.h>
#include <string.h>

/* The places: two strides, prime to the screen's rows and to the columns a
 * text of 10 fits in, walk every place in a scattered order (the xBase
 * program walks the same). */
static int row = 0, col = 0;

static void next_place(void) {
  row += 7;
  if (row >= 25) row -= 25;
  col += 13;
  if (col >= 71) col -= 71;
}

static void full(void) {
  int r, c;
  char line[81];
  for (r = 0; r < 25; ++r) {
    for (c = 0; c < 80; ++c) line[c] = (char)('A' + (r + c) % 26);
    line[80] = 0;
    attrset(r % 3 == 0 ? A_BOLD : A_NORMAL);
    mvaddnstr(r, 0, line, r == 24 ? 79 : 80);
  }
  attrset(A_NORMAL);
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "say";
  int i;
  initscr();
  if (strcmp(mode, "say") == 0) {
    for (i = 0; i < 100; ++i) {
      int j;
      for (j = 0; j < 1000; ++j) {
        next_place();
        mvaddstr(row, col, "0123456789");
      }
      refresh();
    }
  } else if (strcmp(mode, "full") == 0 || strcmp(mode, "onecell") == 0) {
    full();
    refresh();
    if (strcmp(mode, "onecell") == 0) {
      mvaddch(12, 40, '#');
      refresh();
    }
  }
  refresh();
  endwin();
  return 0;
}
