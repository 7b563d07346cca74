import { FaFileAlt, FaFilePdf, FaMapMarkedAlt } from 'react-icons/fa';
import CircularProgress from '@mui/material/CircularProgress';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import { memo, useDeferredValue, useState, type ReactNode } from 'react';
import { useAppSelector } from '../../../data/hooks';
import type { ViewType } from '../../../data/analysis/views';
import { getResourceTypeFromUrl, parseYouTubeUrl } from '../../../data/links/linkKinds';
import { getResourceTypeIcon } from '../../../data/links/resourceTypeIcon';
import type { PlaylistRef, Resource } from '../../../data/records';
import {
  LinkedInPostFrame,
  useNearViewport,
  useYouTubeAvailability,
  XPostFrame,
  YouTubePlayerFrame,
} from './embeds';
import type { PreviewMetadata } from './galleryDerivations';
import { LearningProgressBox, SelectCheckbox, TitleEditor, useResourceTile } from './tileParts';
import {
  analysisButtonLook,
  displayHostName,
  formatTileDate,
  nextThumbnail,
  tileDateValue,
  youtubeThumbnailUrl,
} from './tileRules';

export interface ResourceCardProps {
  resource: Resource;
  previewMetadata: PreviewMetadata;
  onDelete: (resourceId: string) => Promise<unknown>;
  setViewType: (view: ViewType) => void;
  setSelectedLink?: (link: string) => void;
  onResourceSelect?: (resourceId: string) => void;
  isPublic?: boolean;
  selectMode?: boolean;
  isSelected?: boolean;
  onToggleSelect?: (resourceId: string) => void;
  onPlaylistSelect?: (playlistId: string) => void;
}

const stop = (event: { stopPropagation: () => void }) => event.stopPropagation();

function MapIcon() {
  return (
    <i className="fas fa-map-marked-alt" aria-hidden="true">
      <FaMapMarkedAlt />
    </i>
  );
}

/** The thumbnail of a video that cannot be played here; steps down the sizes when one fails. */
function YouTubeThumbnail({ videoId, onOpen }: { videoId: string; onOpen: () => void }) {
  const [source, setSource] = useState(() => youtubeThumbnailUrl(videoId));
  return (
    <a
      className="youtube-thumbnail-link"
      role="link"
      tabIndex={0}
      onClick={onOpen}
      onKeyDown={(event) => {
        if (event.key === 'Enter') onOpen();
      }}
    >
      <img
        className="youtube-thumbnail"
        src={source}
        alt="YouTube video thumbnail"
        onError={() => {
          const next = nextThumbnail(source);
          if (next) setSource(next);
        }}
      />
    </a>
  );
}

function PlaylistChips({
  playlists,
  onPlaylistSelect,
}: {
  playlists: PlaylistRef[];
  onPlaylistSelect?: (playlistId: string) => void;
}) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  if (playlists.length === 1) {
    const only = playlists[0]!;
    return (
      <button
        type="button"
        className={`playlist-chip playlist-chip--single${onPlaylistSelect ? ' playlist-chip--button' : ''}`}
        title={only.name}
        aria-label={`Filter by playlist ${only.name}`}
        onClick={() => onPlaylistSelect?.(only.id)}
      >
        {only.name}
      </button>
    );
  }
  return (
    <>
      <button
        type="button"
        className="playlist-chip playlist-chip--button"
        aria-label={`Show ${playlists.length} playlists`}
        aria-haspopup="menu"
        onClick={(event) => setAnchor(event.currentTarget)}
      >
        {playlists.length} Playlists
        <svg width="10" height="6" viewBox="0 0 10 6" fill="none" aria-hidden="true">
          <path
            d="M1 1l4 4 4-4"
            stroke="currentColor"
            strokeWidth="1.5"
            strokeLinecap="round"
            strokeLinejoin="round"
          />
        </svg>
      </button>
      <Menu
        anchorEl={anchor}
        open={anchor !== null}
        onClose={() => setAnchor(null)}
        onClick={stop}
        slotProps={{ paper: { sx: { background: '#1a1a1a', color: '#fff', minWidth: 150 } } }}
      >
        {playlists.map((playlist) => (
          <MenuItem
            key={playlist.id}
            sx={{ fontSize: '13px' }}
            onClick={() => {
              setAnchor(null);
              onPlaylistSelect?.(playlist.id);
            }}
          >
            {playlist.name}
          </MenuItem>
        ))}
      </Menu>
    </>
  );
}

/**
 * One saved resource as a tile of the gallery's card view; drawn again only
 * when one of its props changes.
 */
export const ResourceCard = memo(function ResourceCard(props: ResourceCardProps) {
  if (!props.resource.link) return null;
  return <ResourceCardBody {...props} key={props.resource.link} />;
});

function ResourceCardBody({
  resource,
  previewMetadata,
  onDelete,
  setViewType,
  setSelectedLink,
  onResourceSelect,
  isPublic = false,
  selectMode = false,
  isSelected = false,
  onToggleSelect,
  onPlaylistSelect,
}: ResourceCardProps) {
  const status = useAppSelector((state) => state.autoAnalyze.statusMap[resource.id]?.status);
  const { editing, learningProgress, open, menu, deleteDialog } = useResourceTile(resource, {
    onDelete,
    setViewType,
    setSelectedLink,
    onResourceSelect,
    selectMode,
    menuButtonClassName: 'card-menu-button',
  });
  // The menu button is built in a deferred pass just after the card's first
  // frame: a page of fifty new cards draws first, and its fifty buttons
  // follow a frame or so later in the space kept for them.
  const menuReady = useDeferredValue(true, false);
  const [isVideoUnavailable, setVideoUnavailable] = useState(false);
  const [container, setContainer] = useState<HTMLDivElement | null>(null);
  const link = resource.link ?? '';
  const kind = getResourceTypeFromUrl(link);
  const videoId = kind === 'youtube' ? parseYouTubeUrl(link).videoId : null;
  const near = useNearViewport(container);
  useYouTubeAvailability(kind === 'youtube' ? container : null, near && !isVideoUnavailable, () =>
    setVideoUnavailable(true),
  );

  const look = analysisButtonLook(status);
  const date = formatTileDate(tileDateValue(resource.metadata, previewMetadata.date));
  const playlists = (resource.playlists ?? []).filter(Boolean);

  let preview: ReactNode = null;
  switch (kind) {
    case 'twitter':
      preview = <div ref={setContainer}>{near ? <XPostFrame link={link} /> : null}</div>;
      break;
    case 'linkedin':
      preview = (
        <div className="embed-container" ref={setContainer}>
          {near ? <LinkedInPostFrame link={link} /> : null}
        </div>
      );
      break;
    case 'youtube':
      preview = (
        <div className="embed-container" ref={setContainer}>
          {isVideoUnavailable && videoId ? (
            <YouTubeThumbnail videoId={videoId} onOpen={open} />
          ) : near ? (
            <YouTubePlayerFrame link={link} />
          ) : null}
        </div>
      );
      break;
    case 'pdf':
      preview = (
        <div className="domain-icon-fallback">
          {getResourceTypeIcon('pdf', link)}
          <div className="domain-name">{displayHostName(link, 'PDF')}</div>
        </div>
      );
      break;
    case 'google_doc':
    case 'google_drive':
      preview = (
        <div className="google-preview">
          <div className="google-icon">
            <i
              className={kind === 'google_doc' ? 'fas fa-file-alt' : 'fas fa-file-pdf'}
              aria-hidden="true"
            >
              {kind === 'google_doc' ? <FaFileAlt /> : <FaFilePdf />}
            </i>
          </div>
          <div className="google-preview-content">
            <span className="google-type">
              {kind === 'google_doc' ? 'Google Doc' : 'Google Drive'}
            </span>
            <span className="google-filename">{editing.editTitle}</span>
          </div>
        </div>
      );
      break;
    case 'webpage':
    case 'chatgpt':
    case 'github':
      preview = (
        <div className="preview-card">
          <div className="preview-image">
            {previewMetadata.image ? (
              <img
                src={previewMetadata.image}
                alt={previewMetadata.title || 'Article preview'}
                loading="lazy"
              />
            ) : (
              <div className="domain-icon-fallback">
                {getResourceTypeIcon(kind, link)}
                <div className="domain-name">{displayHostName(link, 'Website')}</div>
              </div>
            )}
          </div>
          <div className="preview-content">
            <h3 className="resource-title">{previewMetadata.title}</h3>
            <div className="meta-info">
              {previewMetadata.author ? (
                <span className="meta-author">{previewMetadata.author}</span>
              ) : null}
              {previewMetadata.date ? (
                <span className="meta-date">{formatTileDate(previewMetadata.date)}</span>
              ) : null}
            </div>
          </div>
        </div>
      );
      break;
    default:
      preview = null;
  }

  const classes = ['resource-card'];
  if (selectMode) classes.push('resource-card--select-mode');
  if (isSelected) classes.push('resource-card--selected');

  return (
    <>
      <div
        className={classes.join(' ')}
        data-resource-id={resource.id}
        onClick={() => {
          if (selectMode && onToggleSelect) onToggleSelect(resource.id);
        }}
      >
        {selectMode ? (
          <SelectCheckbox
            className="resource-card-checkbox"
            selected={isSelected}
            onToggle={() => onToggleSelect?.(resource.id)}
            iconSize={28}
            idleColor="rgba(255,255,255,0.6)"
          />
        ) : null}
        {playlists.length > 0 ? (
          <div className="resource-playlist-overlay" onClick={stop}>
            <PlaylistChips playlists={playlists} onPlaylistSelect={onPlaylistSelect} />
          </div>
        ) : null}
        <div className="resource-thumbnail">{preview}</div>
        <div className="resource-info">
          <div className="resource-title">
            {editing.isEditing ? (
              <TitleEditor editing={editing} keepClicks={false} />
            ) : (
              <h3>{resource.title}</h3>
            )}
          </div>
          <div className="resource-date">{date}</div>
          <div className="resource-meta">
            <div className="resource-meta-top">
              <button
                type="button"
                className={`create-button resource-button${look.analyzed ? ' resource-button--analyzed' : ''}`}
                data-analysis-status={status ?? 'none'}
                onClick={open}
              >
                {look.busy ? (
                  <CircularProgress size={10} thickness={5} color="inherit" />
                ) : (
                  <MapIcon />
                )}
                {look.label}
              </button>
            </div>
            <div className="resource-meta-right">
              {!isPublic && learningProgress.known ? (
                <LearningProgressBox progress={learningProgress} />
              ) : null}
              <div className="resource-actions">
                {menuReady ? menu : <span className="card-menu-button-slot" aria-hidden="true" />}
              </div>
            </div>
          </div>
        </div>
      </div>
      {deleteDialog}
    </>
  );
}
