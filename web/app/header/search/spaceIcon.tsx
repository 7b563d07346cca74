import Workspaces from '@mui/icons-material/Workspaces';

/** The icon at the start of every space and hit row of the search list. */
export const spaceIcon = <Workspaces sx={{ color: '#97959c' }} />;
