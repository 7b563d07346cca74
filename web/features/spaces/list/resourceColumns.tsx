import KeyboardArrowDown from '@mui/icons-material/KeyboardArrowDown';
import KeyboardArrowRight from '@mui/icons-material/KeyboardArrowRight';
import Box from '@mui/material/Box';
import IconButton from '@mui/material/IconButton';
import Typography from '@mui/material/Typography';
import type { GridColDef, GridRenderCellParams } from '@mui/x-data-grid';
import type { ResourceSummary } from '../../../data/records';

/** The host name of a link, or the link itself when it is no absolute address. */
export function linkHost(link: string | null | undefined): string {
  if (!link) return '';
  try {
    return new URL(link).hostname || link;
  } catch {
    return link;
  }
}

/** What the Duration column shows: `metadata.duration`, else `metadata.length`, else nothing. */
export function summaryDuration(row: ResourceSummary): string {
  const value = row.metadata?.duration ?? row.metadata?.length;
  return value == null ? '' : String(value);
}

const white = { color: '#fff' } as const;
const smallWhite = { color: '#fff', fontSize: '0.875rem' } as const;

function TitleCell({ row }: { row: ResourceSummary }) {
  const highlights = Array.isArray(row.highlights) ? row.highlights : [];
  return (
    <Box sx={{ display: 'flex', flexDirection: 'column', gap: 0.5 }}>
      {row.spaceTitle && (
        <Typography variant="caption" sx={{ color: 'rgba(255, 255, 255, 0.5)' }}>
          in {row.spaceTitle}
        </Typography>
      )}
      <Typography sx={{ fontWeight: 500, color: '#fff' }}>
        {row.title || linkHost(row.link)}
      </Typography>
      {highlights.length > 0 && (
        <Box
          component="ul"
          sx={{ pl: 2, display: 'flex', flexDirection: 'column', gap: 0.5, listStyle: 'none' }}
        >
          {highlights.map((text, index) => (
            <Typography
              key={index}
              component="li"
              variant="caption"
              sx={{ color: 'rgba(255, 255, 255, 0.7)' }}
            >
              <span aria-hidden="true" style={{ marginRight: 8 }}>
                •
              </span>
              {text}
            </Typography>
          ))}
        </Box>
      )}
    </Box>
  );
}

/** The table's columns; the expand column toggles ids in the given set through `onToggle`. */
export function resourceColumns(
  expandedRowIds: ReadonlySet<string>,
  onToggle: (id: string) => void,
): GridColDef<ResourceSummary>[] {
  const count = (field: 'mapCount' | 'cardCount' | 'insightCount', headerName: string) =>
    ({
      field,
      headerName,
      width: 100,
      type: 'number',
      renderCell: ({ value }: GridRenderCellParams<ResourceSummary>) => (
        <Box component="span" sx={white}>
          {value as number}
        </Box>
      ),
    }) satisfies GridColDef<ResourceSummary>;
  return [
    {
      field: 'expand',
      headerName: '',
      width: 50,
      sortable: false,
      renderCell: ({ row }) => {
        const id = String(row.id);
        const open = expandedRowIds.has(id);
        return (
          <IconButton
            size="small"
            aria-label={open ? 'Collapse row' : 'Expand row'}
            aria-expanded={open}
            onClick={() => onToggle(id)}
          >
            {open ? <KeyboardArrowDown /> : <KeyboardArrowRight />}
          </IconButton>
        );
      },
    },
    {
      field: 'title',
      headerName: 'Resource Title',
      flex: 2,
      renderCell: ({ row }) => <TitleCell row={row} />,
    },
    count('mapCount', 'Maps'),
    count('cardCount', 'Cards'),
    count('insightCount', 'Insights'),
    {
      field: 'contentType',
      headerName: 'Content Type',
      width: 120,
      renderCell: ({ row }) => (
        <Box component="span" sx={smallWhite}>
          {row.contentType ?? ''}
        </Box>
      ),
    },
    {
      field: 'duration',
      headerName: 'Duration',
      width: 100,
      renderCell: ({ row }) => (
        <Box component="span" sx={smallWhite}>
          {summaryDuration(row)}
        </Box>
      ),
    },
    {
      field: 'status',
      headerName: 'Status',
      width: 100,
      renderCell: ({ row }) => (
        <Box component="span" sx={smallWhite}>
          {row.status || 'Failed'}
        </Box>
      ),
    },
  ];
}
