import { createTheme } from '@mui/material/styles';

const purple = '#6b4fbb';
const purpleDark = '#563d99';

/** The application's one dark look for every MUI component. */
export const appTheme = createTheme({
  palette: {
    mode: 'dark',
    background: { default: '#1a1625', paper: '#1a1625' },
    primary: { main: purple, dark: purpleDark },
    text: { primary: '#ffffff', secondary: '#ffffff', disabled: '#ffffff' },
  },
  components: {
    MuiButton: {
      styleOverrides: {
        root: { textTransform: 'none' },
        contained: {
          backgroundColor: purple,
          '&:hover': { backgroundColor: purpleDark },
          '&.Mui-disabled': {
            backgroundColor: 'rgba(107, 79, 187, 0.5)',
            color: 'rgba(255, 255, 255, 0.3)',
          },
        },
        outlined: {
          borderColor: purple,
          color: '#ffffff',
          '&:hover': { borderColor: purpleDark, backgroundColor: 'rgba(107, 79, 187, 0.1)' },
        },
      },
    },
    MuiListItemButton: {
      styleOverrides: {
        root: { '&:hover': { backgroundColor: purple } },
      },
    },
    MuiMenuItem: {
      styleOverrides: {
        root: { '&:hover': { backgroundColor: purple } },
      },
    },
  },
});
