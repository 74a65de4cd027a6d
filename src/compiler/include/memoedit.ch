/* MEMOEDIT: the states its user function is called in, and its answers. */

#ifndef _MEMOEDIT_CH
#define _MEMOEDIT_CH

/* States (first argument of the user function) */
#define ME_IDLE          0    /* no key is waiting */
#define ME_UNKEY         1    /* a key the editor does not know, text unchanged */
#define ME_UNKEYX        2    /* the same, after the text was changed */
#define ME_INIT          3    /* before editing: asked again until ME_DEFAULT */

/* Answers of the user function (besides a key code 1-31 to act on) */
#define ME_DEFAULT       0    /* the editor's own action for the key */
#define ME_IGNORE        32   /* the key does nothing */
#define ME_DATA          33   /* the key is text */
#define ME_TOGGLEWRAP    34   /* word wrap on/off */
#define ME_TOGGLESCROLL  35   /* scrolling on/off */
#define ME_WORDRIGHT     100  /* one word right */
#define ME_BOTTOMRIGHT   101  /* to the end of the window's last line */

#endif
