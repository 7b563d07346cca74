import Box from '@mui/material/Box';
import CircularProgress from '@mui/material/CircularProgress';
import Pagination from '@mui/material/Pagination';
import Typography from '@mui/material/Typography';
import { DataGrid } from '@mui/x-data-grid';
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../data/hooks';
import { spaceThunks } from '../../data/spaces/spaceThunks';
import { selectResourceSummaries } from '../../data/spaces/spacesSlice';
import { resourceColumns } from './list/resourceColumns';
import './list/resourcesPage.css';

/** The rows the server is asked for per page. */
export const summariesPageSize = 50;
const gridPageSize = 100;

function Centred({ children }: { children: ReactNode }) {
  return (
    <Box sx={{ display: 'flex', alignItems: 'center', justifyContent: 'center', height: '100vh' }}>
      {children}
    </Box>
  );
}

/** Every saved resource across the user's spaces, a server page at a time. */
export default function ResourcesPage() {
  const dispatch = useAppDispatch();
  const userId = useAppSelector(selectCurrentUser)?.id || undefined;
  const summaries = useAppSelector(selectResourceSummaries);
  const [page, setPage] = useState(1);
  const [load, setLoad] = useState<{ isLoading: boolean; loadError: string | null }>({
    isLoading: true,
    loadError: null,
  });
  const [expandedRowIds, setExpandedRowIds] = useState<ReadonlySet<string>>(new Set());

  useEffect(() => {
    if (!userId) return;
    let live = true;
    void (async () => {
      setLoad({ isLoading: true, loadError: null });
      let loadError: string | null = null;
      try {
        await dispatch(
          spaceThunks.getUserResourceSummaries({ userId, page, limit: summariesPageSize }),
        ).unwrap();
      } catch {
        loadError = 'Failed to load resource summaries';
      }
      if (live) setLoad({ isLoading: false, loadError });
    })();
    return () => {
      live = false;
    };
  }, [dispatch, userId, page]);

  const toggleRow = useCallback(
    (id: string) =>
      setExpandedRowIds((ids) => {
        const next = new Set(ids);
        if (!next.delete(id)) next.add(id);
        return next;
      }),
    [],
  );
  const columns = useMemo(
    () => resourceColumns(expandedRowIds, toggleRow),
    [expandedRowIds, toggleRow],
  );

  if (load.isLoading)
    return (
      <Centred>
        <CircularProgress aria-label="Loading resources" />
      </Centred>
    );
  if (load.loadError)
    return (
      <Centred>
        <Typography color="error">{load.loadError}</Typography>
      </Centred>
    );
  const rows = Array.isArray(summaries.data) ? summaries.data : [];
  if (rows.length === 0)
    return (
      <Centred>
        <Typography>No resources found</Typography>
      </Centred>
    );
  const totalPages = summaries.pagination?.totalPages ?? 0;

  return (
    <div className="highlights-container">
      <div className="highlights-content">
        <div className="data-grid-container">
          <DataGrid
            className="highlights-datagrid"
            rows={rows}
            columns={columns}
            initialState={{ pagination: { paginationModel: { page: 0, pageSize: gridPageSize } } }}
            pageSizeOptions={[gridPageSize]}
            disableColumnFilter
            disableColumnSelector
            disableDensitySelector
            disableRowSelectionOnClick
            getRowHeight={() => 'auto'}
            aria-label="Resources"
          />
        </div>
        {totalPages > 1 && (
          <div className="pagination-container">
            <Pagination
              count={totalPages}
              page={page}
              color="primary"
              size="large"
              onChange={(_, next) => setPage(next)}
            />
          </div>
        )}
      </div>
    </div>
  );
}
