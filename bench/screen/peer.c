/* The curses peer of the screen benchmark: the same drawing as say.prg,
 * full.prg and onecell.prg, through mvaddstr and refresh.
 *   peer say      100,000 texts of 10 characters at pseudo-random places,
 *                 the screen refreshed after each 1,000
 *   peer full     every cell of the 80x25 screen drawn once
 *   peer onecell  the same, then one cell changed and refreshed
 *   peer empty    nothing drawn (the start and the end alone)
 */
#include <curses.h>
#include <string.h>

static unsigned long long seed = 12345;

static int next_random(int limit) {
  seed = seed * 16807ULL % 2147483647ULL;
  return (int)(seed % (unsigned long long)limit);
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
    for (i = 0; i < 100000; ++i) {
      int r = next_random(25), c = next_random(71);
      mvaddstr(r, c, "0123456789");
      if (i % 1000 == 999) refresh();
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
