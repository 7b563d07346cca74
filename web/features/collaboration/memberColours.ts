import type { ChipProps, SxProps, Theme } from '@mui/material';

/**
 * The members page's card, table, form and dialog sit on the shell's raised
 * surface as one solid colour. In the dark theme MUI lightens a raised paper
 * with a translucent white gradient; the colours of the text on it are judged
 * against this one surface instead.
 */
export const raisedSurface = {
  backgroundColor: 'var(--surface-raised)',
  backgroundImage: 'none',
} as const;

/**
 * Text in the brand purple or the error red (an outlined chip's label, a text
 * button) takes the palette's main colour, too dark to read on the raised
 * surface (2.5:1 and 4:1): such text takes the light tone of the same colour.
 */
export const lightTone = {
  primary: 'var(--primary-purple-light)',
  error: 'var(--error-red-light)',
} as const;

/** A role chip's palette colour: "owner" error, "admin" warning, "member" primary. */
export const roleColor = (role: string): ChipProps['color'] => {
  if (role === 'owner') return 'error';
  if (role === 'admin') return 'warning';
  if (role === 'member') return 'primary';
  return 'default';
};

/** A role chip's label colour, readable on the raised surface. */
export const roleChipSx = (role: string): SxProps<Theme> => {
  const color = roleColor(role);
  return color === 'primary' || color === 'error' ? { color: lightTone[color] } : {};
};
