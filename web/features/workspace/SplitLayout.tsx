import Box from '@mui/material/Box';
import { useEffect, useState, type ReactNode } from 'react';

export interface SplitLayoutProps {
  leftPanel: ReactNode;
  centerPanel: ReactNode;
  rightPanel?: ReactNode;
  leftWidth?: number;
  onLeftWidthChange?: (width: number) => void;
}

export const minPanelWidth = 200;
export const defaultRightWidth = 320;

const barStyle = {
  display: { xs: 'none', md: 'block' },
  width: 4,
  height: '100%',
  flexShrink: 0,
  bgcolor: 'divider',
  cursor: 'col-resize',
  transition: 'background-color 0.2s',
  '&:hover, &:active': { bgcolor: 'primary.main' },
} as const;

/**
 * Up to three panels side by side: a left panel whose width the user drags,
 * the centre taking what is left, and an optional right panel dragged from
 * its own bar. Below the theme's md breakpoint the panels stack.
 */
export function SplitLayout({
  leftPanel,
  centerPanel,
  rightPanel,
  leftWidth,
  onLeftWidthChange,
}: SplitLayoutProps) {
  const [ownLeftWidth, setOwnLeftWidth] = useState(400);
  const [rightWidth, setRightWidth] = useState(0);
  const [draggingLeft, setDraggingLeft] = useState(false);
  const [draggingRight, setDraggingRight] = useState(false);
  const hasRight = rightPanel !== undefined && rightPanel !== null && rightPanel !== false;

  const effectiveLeft = leftWidth ?? ownLeftWidth;

  // The right panel starts at 320 the first time it is shown, and keeps a dragged width after.
  const effectiveRight = rightWidth === 0 ? defaultRightWidth : rightWidth;

  useEffect(() => {
    if (!draggingLeft && !draggingRight) return;
    const setLeft = (width: number) => {
      if (onLeftWidthChange) onLeftWidthChange(width);
      else setOwnLeftWidth(width);
    };
    const move = (event: MouseEvent) => {
      if (draggingLeft) setLeft(Math.max(minPanelWidth, event.clientX));
      else if (draggingRight)
        setRightWidth(Math.max(minPanelWidth, window.innerWidth - event.clientX));
    };
    const release = () => {
      setDraggingLeft(false);
      setDraggingRight(false);
    };
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', release);
    return () => {
      document.removeEventListener('mousemove', move);
      document.removeEventListener('mouseup', release);
    };
  }, [draggingLeft, draggingRight, onLeftWidthChange]);

  const dragging = draggingLeft || draggingRight;

  return (
    <Box
      className="split-layout"
      sx={{
        display: 'flex',
        flexDirection: { xs: 'column', md: 'row' },
        width: '100%',
        height: '100%',
        bgcolor: 'background.default',
        userSelect: dragging ? 'none' : undefined,
      }}
    >
      <Box
        className="split-layout-left"
        sx={{
          width: { xs: '100%', md: effectiveLeft },
          height: { xs: 'auto', md: '100%' },
          overflow: { xs: 'visible', md: 'auto' },
          flexShrink: 0,
          transition: draggingLeft ? 'none' : 'width 0.25s ease-out',
        }}
      >
        {leftPanel}
      </Box>
      <Box
        className="split-bar"
        role="separator"
        aria-orientation="vertical"
        aria-label="Resize preview panel"
        onMouseDown={(event) => {
          event.preventDefault();
          setDraggingLeft(true);
        }}
        sx={barStyle}
      />
      <Box
        className="split-layout-center"
        sx={{
          position: 'relative',
          display: 'flex',
          flexDirection: 'column',
          flex: { md: 1 },
          width: { xs: '100%', md: 'auto' },
          height: { xs: '60vh', md: '100%' },
          minHeight: { xs: '60vh', md: 0 },
          minWidth: { md: 400 },
        }}
      >
        <Box
          className="split-layout-center-scroll"
          sx={{
            position: 'relative',
            display: 'flex',
            flexDirection: 'column',
            flex: 1,
            height: '100%',
            minHeight: 0,
            pointerEvents: 'auto',
            overflow: { xs: 'hidden', md: 'auto' },
            pb: { md: '80px' },
          }}
        >
          {centerPanel}
        </Box>
      </Box>
      {hasRight && (
        <>
          <Box
            className="split-bar"
            role="separator"
            aria-orientation="vertical"
            aria-label="Resize notes panel"
            onMouseDown={(event) => {
              event.preventDefault();
              setDraggingRight(true);
            }}
            sx={barStyle}
          />
          <Box
            className="split-layout-right"
            sx={{
              maxWidth: effectiveRight,
              width: { md: effectiveRight },
              height: '100%',
              flexShrink: 0,
              overflow: 'hidden',
              display: 'flex',
              flexDirection: 'column',
            }}
          >
            <Box sx={{ flex: 1, minHeight: 0, overflow: 'hidden' }}>{rightPanel}</Box>
          </Box>
        </>
      )}
    </Box>
  );
}
