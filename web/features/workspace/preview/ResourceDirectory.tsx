import ContentCopy from '@mui/icons-material/ContentCopy';
import DeleteOutline from '@mui/icons-material/DeleteOutline';
import OpenInNew from '@mui/icons-material/OpenInNew';
import Box from '@mui/material/Box';
import Chip from '@mui/material/Chip';
import IconButton from '@mui/material/IconButton';
import List from '@mui/material/List';
import ListItem from '@mui/material/ListItem';
import ListItemButton from '@mui/material/ListItemButton';
import type { MouseEvent, ReactNode } from 'react';
import toast from 'react-hot-toast';
import { Link, useLocation, useNavigate, useParams } from 'react-router';
import { openOutside } from '../../../shared/host/openFailures';
import type { Resource } from '../../../data/records';
import { isHttpUrl } from './linkSafety';
import { directoryStatusLabels, getDirectoryStatus, type DirectoryStatus } from './previewRules';

const chipColours: Record<DirectoryStatus, { color: string; bg: string; border: string }> = {
  done: { color: '#06E19E', bg: 'rgba(6, 225, 158, 0.18)', border: 'rgba(6, 225, 158, 0.4)' },
  analyzing: { color: '#ffc107', bg: 'rgba(255, 193, 7, 0.18)', border: 'rgba(255, 193, 7, 0.4)' },
  pending: {
    color: 'rgba(255, 255, 255, 0.65)',
    bg: 'rgba(255, 255, 255, 0.08)',
    border: 'rgba(255, 255, 255, 0.12)',
  },
};

export interface ResourceDirectoryProps {
  resources: Resource[];
  selectedResourceId: string | null;
  isPublic: boolean;
  getResourceInsightStatus?: (resource: Resource) => 'analyzing' | undefined;
  onDeleteRequest?: (resourceId: string) => void;
  /** After a row has navigated to its resource. */
  onOpened: () => void;
  /** A row of the resource already open: its preview shows again, views and all. */
  onReopened: () => void;
}

function stop(event: MouseEvent) {
  event.preventDefault();
  event.stopPropagation();
}

/** The space's resources with their analysis status; each opens, copies, opens outside or deletes one. */
export function ResourceDirectory({
  resources,
  selectedResourceId,
  isPublic,
  getResourceInsightStatus,
  onDeleteRequest,
  onOpened,
  onReopened,
}: ResourceDirectoryProps) {
  const { spaceId } = useParams();
  const navigate = useNavigate();
  const { search } = useLocation();
  const token = new URLSearchParams(search).get('token');

  const routeOf = (resource: Resource) => {
    const base = isPublic ? '/public/spaces' : '/open-space';
    const path = `${base}/${encodeURIComponent(spaceId ?? '')}/${encodeURIComponent(resource.id)}`;
    return token ? `${path}?token=${encodeURIComponent(token)}` : path;
  };

  const copy = async (event: MouseEvent, resource: Resource) => {
    stop(event);
    if (!resource.link) {
      toast('No link to copy');
      return;
    }
    try {
      await navigator.clipboard.writeText(resource.link);
      toast.success('Link copied');
    } catch {
      toast.error('Failed to copy link');
    }
  };

  return (
    <List dense disablePadding className="preview-directory-list">
      {resources.map((resource) => {
        const selected = resource.id === selectedResourceId;
        const status = getDirectoryStatus(resource, getResourceInsightStatus);
        const colours = chipColours[status];
        const clickable = Boolean(resource.link) && Boolean(spaceId);
        const to = routeOf(resource);
        const body: ReactNode = (
          <Box sx={{ width: '100%', minWidth: 0 }}>
            <Box
              component="span"
              sx={{
                display: 'block',
                fontSize: 14,
                fontWeight: 600,
                overflowWrap: 'anywhere',
                color: '#fff',
              }}
            >
              {resource.title || 'Untitled'}
            </Box>
            <Chip
              label={directoryStatusLabels[status]}
              size="small"
              variant="outlined"
              sx={{
                mt: 0.5,
                height: 20,
                fontSize: 10,
                fontWeight: 600,
                color: colours.color,
                bgcolor: colours.bg,
                borderColor: colours.border,
              }}
            />
          </Box>
        );
        // The icons stand beside the row's link, not inside it.
        const actions = (
          <Box className="preview-directory-actions">
            <IconButton
              size="small"
              title="Copy link"
              aria-label="Copy link"
              onClick={(event) => void copy(event, resource)}
              sx={{ color: 'rgba(255,255,255,0.7)', p: '2px' }}
            >
              <ContentCopy sx={{ fontSize: 16 }} />
            </IconButton>
            {resource.link && (
              <IconButton
                size="small"
                title="Open in new tab"
                aria-label="Open in new tab"
                onClick={(event) => {
                  stop(event);
                  if (isHttpUrl(resource.link)) void openOutside(resource.link);
                }}
                sx={{ color: 'rgba(255,255,255,0.7)', p: '2px' }}
              >
                <OpenInNew sx={{ fontSize: 16 }} />
              </IconButton>
            )}
            {!isPublic && onDeleteRequest && (
              <IconButton
                size="small"
                title="Delete resource"
                aria-label="Delete resource"
                onClick={(event) => {
                  stop(event);
                  onDeleteRequest(resource.id);
                }}
                sx={{
                  color: 'rgba(255, 68, 68, 0.55)',
                  p: '2px',
                  '&:hover': { color: '#ff4444' },
                }}
              >
                <DeleteOutline sx={{ fontSize: 16 }} />
              </IconButton>
            )}
          </Box>
        );
        const rowSx = {
          borderBottom: '1px solid rgba(255,255,255,0.06)',
          borderLeft: `3px solid ${selected ? 'rgba(6, 225, 158, 0.7)' : 'transparent'}`,
          bgcolor: selected ? 'rgba(6, 225, 158, 0.14)' : 'transparent',
          position: 'relative',
        };
        return (
          <ListItem
            key={resource.id}
            disablePadding
            className="preview-directory-row"
            onKeyDown={(event) => event.stopPropagation()}
            sx={rowSx}
          >
            {clickable ? (
              <ListItemButton
                component={Link}
                to={to}
                aria-current={selected ? 'page' : undefined}
                onClick={(event: MouseEvent) => {
                  if (event.ctrlKey || event.shiftKey || event.metaKey) return;
                  event.preventDefault();
                  // The open resource is already at this address: nothing to leave or load again.
                  if (selected) {
                    onReopened();
                    return;
                  }
                  void navigate(to);
                  onOpened();
                }}
              >
                {body}
              </ListItemButton>
            ) : (
              <Box sx={{ px: 2, py: 1, width: '100%' }}>{body}</Box>
            )}
            {actions}
          </ListItem>
        );
      })}
    </List>
  );
}
