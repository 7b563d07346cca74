import { useState } from 'react';
import type { SortOption } from './sortOptions';

/** The gallery's choices the header and the gallery share. */
export interface GalleryChoices {
  viewMode: 'card' | 'list';
  setViewMode: (mode: 'card' | 'list') => void;
  selectMode: boolean;
  setSelectMode: (on: boolean) => void;
  toggleSelectMode: () => void;
  sortOption: SortOption;
  setSortOption: (option: SortOption) => void;
  /** The filter sidebar, a drawer on narrow screens. */
  sidebarOpen: boolean;
  setSidebarOpen: (open: boolean) => void;
}

export function useGalleryChoices(): GalleryChoices {
  const [viewMode, setViewMode] = useState<'card' | 'list'>('card');
  const [selectMode, setSelectMode] = useState(false);
  const [sortOption, setSortOption] = useState<SortOption>('date-desc');
  const [sidebarOpen, setSidebarOpen] = useState(false);
  return {
    viewMode,
    setViewMode,
    selectMode,
    setSelectMode,
    toggleSelectMode: () => setSelectMode((on) => !on),
    sortOption,
    setSortOption,
    sidebarOpen,
    setSidebarOpen,
  };
}

/** The workspace's panels and map tab, kept while resources are opened in turn. */
export function useWorkspacePanels() {
  const [leftPanelWidth, setLeftPanelWidth] = useState(400);
  const [rightPanelOpen, setRightPanelOpen] = useState(false);
  const [mindmapGraphTab, setMindmapGraphTab] = useState('signal');
  return {
    leftPanelWidth,
    onLeftPanelWidthChange: setLeftPanelWidth,
    rightPanelOpen,
    onOpenRightPanel: () => setRightPanelOpen(true),
    onCloseRightPanel: () => setRightPanelOpen(false),
    mindmapGraphTab,
    onMindmapGraphTabChange: setMindmapGraphTab,
  };
}
