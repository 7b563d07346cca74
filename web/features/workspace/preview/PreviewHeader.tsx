import CameraAlt from '@mui/icons-material/CameraAlt';
import KeyboardDoubleArrowLeft from '@mui/icons-material/KeyboardDoubleArrowLeft';
import KeyboardDoubleArrowRight from '@mui/icons-material/KeyboardDoubleArrowRight';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Tab from '@mui/material/Tab';
import Tabs from '@mui/material/Tabs';
import type { SyntheticEvent } from 'react';

function DirectoryIcon({ showingDirectory }: { showingDirectory: boolean }) {
  return showingDirectory ? (
    <svg width="16" height="16" viewBox="0 0 16 16" fill="none" aria-hidden="true">
      <rect x="1.5" y="1.5" width="13" height="13" rx="2" stroke="currentColor" />
      <line x1="5" y1="2" x2="5" y2="14" stroke="currentColor" />
    </svg>
  ) : (
    <svg width="16" height="16" viewBox="0 0 16 16" fill="none" aria-hidden="true">
      <rect x="1.5" y="1.5" width="13" height="13" rx="2" stroke="currentColor" />
      <rect x="3.5" y="3.5" width="5" height="9" fill="currentColor" opacity="0.6" />
      <rect x="10" y="3.5" width="3" height="5" fill="currentColor" opacity="0.4" />
    </svg>
  );
}

const controlButtonSx = {
  display: 'flex',
  gap: '8px',
  padding: '8px 14px',
  fontSize: 13,
  fontWeight: 500,
  textTransform: 'none',
  color: '#fff',
  bgcolor: 'rgba(255,255,255,0.06)',
  border: '1px solid rgba(255,255,255,0.1)',
  borderRadius: '8px',
  minWidth: 0,
  '& svg': { fontSize: 16 },
  '&:hover': { bgcolor: 'rgba(255,255,255,0.12)' },
  '&.Mui-disabled': { opacity: 0.5, cursor: 'not-allowed', color: '#fff' },
} as const;

export interface PreviewHeaderProps {
  /** 0 the directory, 1 the preview. */
  activeTab: number;
  onDirectoryTab: (event: SyntheticEvent) => void;
  isExpanded: boolean;
  /** Expands or collapses the pane; without it no such button is offered. */
  onExpandToggle?: () => void;
  isCapturing: boolean;
  onScreenshot: () => void;
}

/** The pane's header: the "Directory" toggle, the capture button of the wide preview, expand and collapse. */
export function PreviewHeader({
  activeTab,
  onDirectoryTab,
  isExpanded,
  onExpandToggle,
  isCapturing,
  onScreenshot,
}: PreviewHeaderProps) {
  return (
    <Box
      className="resource-preview-header"
      // However narrow the pane is shown, every control stands whole inside it:
      // the buttons wrap below the tabs rather than run under them or out of the pane.
      sx={{
        display: 'flex',
        flexWrap: 'wrap',
        alignItems: 'center',
        justifyContent: 'space-between',
        gap: '4px 8px',
        minHeight: 44,
        px: 1,
        py: '4px',
        borderBottom: '1px solid rgba(255,255,255,0.06)',
      }}
    >
      <Tabs
        className="content-preview-tabs"
        value={activeTab}
        aria-label="Preview panel"
        slotProps={{ indicator: { style: { display: 'none' } } }}
        sx={{ minHeight: 36, flexShrink: 0, '& .MuiTabs-flexContainer': { gap: '4px' } }}
      >
        <Tab
          value={0}
          label="Directory"
          icon={<DirectoryIcon showingDirectory={activeTab === 0} />}
          iconPosition="start"
          className="control-button preview-directory-tab"
          onClick={onDirectoryTab}
          disableRipple
        />
        <Tab
          value={1}
          aria-label="Preview"
          tabIndex={-1}
          sx={{ minWidth: 0, width: 0, p: 0, opacity: 0, pointerEvents: 'none' }}
        />
      </Tabs>
      <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: '8px', ml: 'auto' }}>
        {/* The capture's "Screenshot" button: the preview tab of the wide pane only. */}
        {activeTab === 1 && isExpanded && (
          <Button
            className="control-button"
            startIcon={<CameraAlt />}
            disabled={isCapturing}
            onClick={onScreenshot}
            sx={controlButtonSx}
          >
            {isCapturing ? 'Capturing...' : 'Screenshot'}
          </Button>
        )}
        {onExpandToggle && (
          <Button
            className="control-button"
            title={isExpanded ? 'Collapse panel' : 'Expand panel'}
            aria-label={isExpanded ? 'Collapse panel' : 'Expand panel'}
            startIcon={isExpanded ? <KeyboardDoubleArrowLeft /> : <KeyboardDoubleArrowRight />}
            onClick={onExpandToggle}
            sx={controlButtonSx}
          >
            {isExpanded ? 'Collapse' : 'Expand'}
          </Button>
        )}
      </Box>
    </Box>
  );
}
