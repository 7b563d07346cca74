/** The looks of the action bar's avatars and square icon buttons (the export menus' buttons too). */

export const sharedAvatarStyle = {
  width: 32,
  height: 32,
  fontSize: '0.875rem',
  fontWeight: 600,
  backgroundColor: '#805AD5',
  color: '#fff',
  cursor: 'pointer',
  transition: 'all 0.2s ease-in-out',
  '&:hover': { transform: 'scale(1.1)', zIndex: 10 },
} as const;

export const addAvatarStyle = {
  width: 32,
  height: 32,
  cursor: 'pointer',
  backgroundColor: 'rgba(255, 255, 255, 0.08)',
  border: '1px dashed rgba(255, 255, 255, 0.3) !important',
  color: 'rgba(255, 255, 255, 0.8)',
  transition: 'all 0.2s ease-in-out',
  '&:hover': {
    backgroundColor: 'rgba(255, 255, 255, 0.15)',
    borderColor: 'rgba(255, 255, 255, 0.5) !important',
    color: '#fff',
    transform: 'scale(1.1)',
  },
} as const;

export const actionButtonStyle = {
  width: 36,
  height: 36,
  minWidth: 36,
  flexShrink: 0,
  borderRadius: '6px',
  border: '1px solid rgba(255, 255, 255, 0.1)',
  backgroundColor: 'rgba(255, 255, 255, 0.05)',
  color: 'rgba(255, 255, 255, 0.9)',
  '&:hover': {
    backgroundColor: 'rgba(255, 255, 255, 0.1)',
    borderColor: 'rgba(255, 255, 255, 0.2)',
    color: '#fff',
  },
} as const;

/** The paper of the bar's confirmation dialogs. */
export const dialogPaper = { sx: { backgroundColor: '#1a1625', color: '#fff' } };
