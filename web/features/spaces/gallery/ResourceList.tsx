import { MotionConfig, motion } from 'framer-motion';
import { useMemo } from 'react';
import type { ViewType } from '../../../data/analysis/views';
import { getResourceTypeFromUrl } from '../../../data/links/linkKinds';
import { getResourceTypeIcon } from '../../../data/links/resourceTypeIcon';
import type { Resource } from '../../../data/records';
import type { PreviewMetadata } from './galleryDerivations';
import { LearningProgressBox, SelectCheckbox, TitleEditor, useResourceTile } from './tileParts';
import { durationLabel, formatTileDate, isAbsoluteUrl, tileDateValue } from './tileRules';

interface SharedTileProps {
  onDelete: (resourceId: string) => Promise<unknown>;
  setViewType: (view: ViewType) => void;
  setSelectedLink?: (link: string) => void;
  onResourceSelect?: (resourceId: string) => void;
  isPublic?: boolean;
  selectMode?: boolean;
  onToggleSelect?: (resourceId: string) => void;
}

export interface ResourceListProps extends SharedTileProps {
  resources: Resource[];
  previewMetadataMap: Map<string, PreviewMetadata> | Record<string, PreviewMetadata>;
  selectedResourceIds?: Set<string> | readonly string[];
}

export interface ResourceListRowProps extends SharedTileProps {
  resource: Resource;
  index: number;
  previewMetadata: Partial<PreviewMetadata>;
  isSelected: boolean;
}

const noPreview: Partial<PreviewMetadata> = {};

function previewOf(map: ResourceListProps['previewMetadataMap'], id: string) {
  return (map instanceof Map ? map.get(id) : map[id]) ?? noPreview;
}

/** The page's resources as a ranked list, one row each, numbered from 1. */
export function ResourceList({
  resources,
  previewMetadataMap,
  selectedResourceIds,
  ...shared
}: ResourceListProps) {
  const selected = useMemo(
    () => (selectedResourceIds instanceof Set ? selectedResourceIds : new Set(selectedResourceIds)),
    [selectedResourceIds],
  );
  return (
    <MotionConfig reducedMotion="user">
      <div className="resource-list-container">
        <div className="resource-list">
          {resources.map((resource, position) => (
            <ResourceListRow
              key={resource.id}
              resource={resource}
              index={position + 1}
              previewMetadata={previewOf(previewMetadataMap, resource.id)}
              isSelected={selected.has(resource.id)}
              {...shared}
            />
          ))}
        </div>
      </div>
    </MotionConfig>
  );
}

export function ResourceListRow({
  resource,
  index,
  previewMetadata,
  onDelete,
  setViewType,
  setSelectedLink,
  onResourceSelect,
  selectMode = false,
  isSelected,
  onToggleSelect,
}: ResourceListRowProps) {
  const { editing, learningProgress, open, menu, deleteDialog } = useResourceTile(resource, {
    onDelete,
    setViewType,
    setSelectedLink,
    onResourceSelect,
    selectMode,
  });
  if (!resource.link) return null;
  const link = resource.link;

  const onRowClick = () => {
    if (selectMode && onToggleSelect) {
      onToggleSelect(resource.id);
      return;
    }
    open();
  };

  const date = formatTileDate(tileDateValue(resource.metadata, previewMetadata.date));
  const classes = ['leaderboard-item'];
  if (selectMode) classes.push('leaderboard-item--select-mode');
  if (isSelected) classes.push('leaderboard-item--selected');
  const title = resource.title ?? '';

  return (
    <>
      <motion.div
        className={classes.join(' ')}
        data-resource-id={resource.id}
        initial={{ opacity: 0, y: 20 }}
        animate={{ opacity: 1, y: 0 }}
        transition={{ delay: 0.1 * index }}
        onClick={onRowClick}
      >
        {selectMode ? (
          <SelectCheckbox
            className="leaderboard-item-checkbox"
            selected={isSelected}
            onToggle={() => onToggleSelect?.(resource.id)}
            iconSize={22}
            idleColor="rgba(255,255,255,0.5)"
          />
        ) : null}
        <div className="rank">#{index}</div>
        <div className="title-wrapper">
          {resource.resourceType ? (
            <span className={`resource-type-tag ${getResourceTypeFromUrl(link)}`}>
              {getResourceTypeIcon(resource.resourceType, link)}
            </span>
          ) : null}
          {editing.isEditing ? (
            <TitleEditor editing={editing} keepClicks />
          ) : (
            <div className={isAbsoluteUrl(title) ? 'linktitle' : 'title'}>{title}</div>
          )}
        </div>
        <div className="resource-meta-row">
          <div className="resource-date">{date || '—'}</div>
          <div className="duration-indicator">{durationLabel(resource.metadata?.duration)}</div>
          <LearningProgressBox progress={learningProgress} />
        </div>
        <div className="item-actions" onClick={(event) => event.stopPropagation()}>
          {menu}
        </div>
      </motion.div>
      {deleteDialog}
    </>
  );
}
