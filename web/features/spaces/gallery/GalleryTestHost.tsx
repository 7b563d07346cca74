/**
 * A bare host of the resource gallery for the end-to-end test build only:
 * it loads the space named by the route (with the share token on the public
 * route) and holds the choices the space page would hold, with plain
 * controls to switch them. The production bundle leaves it out.
 */
import { useEffect, useState } from 'react';
import { useParams, useSearchParams } from 'react-router';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import type { ViewType } from '../../../data/analysis/views';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { AppThemed } from '../../../shared/components/AppThemed';
import type { SortOption } from './galleryDerivations';
import ResourceGallery from './ResourceGallery';

export default function GalleryTestHost({ isPublic = false }: { isPublic?: boolean }) {
  const { spaceId = '' } = useParams();
  const [query] = useSearchParams();
  const token = query.get('token');
  const dispatch = useAppDispatch();
  const loaded = useAppSelector((state) => state.spaces.currentSpace?.id === spaceId);
  const [viewMode, setViewMode] = useState<'card' | 'list'>('card');
  const [sortOption, setSortOption] = useState<SortOption>(
    () => (query.get('sort') as SortOption | null) ?? 'date-desc',
  );
  const [selectMode, setSelectMode] = useState(false);
  const [openSidebar, setOpenSidebar] = useState(false);
  const [viewType, setViewType] = useState<ViewType>('resource');
  const [opened, setOpened] = useState('');
  const [settingsClicks, setSettingsClicks] = useState(0);

  useEffect(() => {
    void dispatch(spaceThunks.getSpaceById({ spaceId, token }));
  }, [dispatch, spaceId, token]);

  if (!loaded) return <p>Loading space…</p>;
  // Themed here: the public route shows it outside the signed-in frame.
  return (
    <AppThemed>
      <div
        style={{
          height: 'calc(100vh - 40px)',
          width: '100%',
          display: 'flex',
          flexDirection: 'column',
        }}
      >
        <div
          data-testid="gallery-test-controls"
          data-view-type={viewType}
          data-opened={opened}
          data-settings-clicks={settingsClicks}
          style={{ display: 'flex', gap: 8, height: 32 }}
        >
          <button type="button" onClick={() => setViewMode(viewMode === 'card' ? 'list' : 'card')}>
            Test: toggle view
          </button>
          <button type="button" onClick={() => setSelectMode(!selectMode)}>
            Test: toggle select
          </button>
          <button type="button" onClick={() => setOpenSidebar(!openSidebar)}>
            Test: toggle filters
          </button>
          <select
            aria-label="Test: sort"
            value={sortOption}
            onChange={(event) => setSortOption(event.target.value as SortOption)}
          >
            <option value="date-desc">date-desc</option>
            <option value="date-asc">date-asc</option>
            <option value="title-asc">title-asc</option>
            <option value="title-desc">title-desc</option>
          </select>
        </div>
        <div style={{ flex: 1, minHeight: 0 }}>
          <ResourceGallery
            viewMode={viewMode}
            sortOption={sortOption}
            selectMode={selectMode}
            onSelectModeChange={setSelectMode}
            openSidebar={openSidebar}
            setOpenSideBar={setOpenSidebar}
            onSpaceSettings={() => setSettingsClicks((n) => n + 1)}
            isPublic={isPublic}
            onResourceSelect={setOpened}
            setViewType={setViewType}
            setSelectedLink={() => undefined}
          />
        </div>
      </div>
    </AppThemed>
  );
}
