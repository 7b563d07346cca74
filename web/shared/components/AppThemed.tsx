import { ThemeProvider } from '@mui/material/styles';
import type { ReactNode } from 'react';
import { appTheme } from '../../styles/appTheme';

/**
 * The application's look for the MUI components below it. Each screen that
 * draws them (the signed-in frame, the public space page, onboarding, the
 * window's dialogs) brings it with its own module, so the sign-in screen,
 * which draws none, loads no MUI before it paints.
 */
export function AppThemed({ children }: { children?: ReactNode }) {
  return <ThemeProvider theme={appTheme}>{children}</ThemeProvider>;
}
