import Box from '@mui/material/Box';
import Skeleton from '@mui/material/Skeleton';

/** The placeholder of one card while the spaces load. */
export function SpacesPageSkeleton() {
  return (
    <Box
      sx={{
        background: 'rgba(255, 255, 255, 0.03)',
        borderRadius: '8px',
        overflow: 'hidden',
        height: '100%',
      }}
    >
      <Skeleton variant="rectangular" height={140} />
      <Box sx={{ p: 2 }}>
        <Skeleton variant="text" width="80%" height={28} />
        <Skeleton variant="text" width="100%" height={20} sx={{ mt: 1 }} />
        <Skeleton variant="text" width="100%" height={20} />
        <Skeleton variant="text" width="30%" height={16} sx={{ mt: 1 }} />
      </Box>
    </Box>
  );
}
