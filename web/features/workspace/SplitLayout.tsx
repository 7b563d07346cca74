import Box from '@mui/material/Box';
import { useTheme } from '@mui/material/styles';
import useMediaQuery from '@mui/material/useMediaQuery';
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ReactNode,
  type RefObject,
} from 'react';
import {
  defaultRightWidth,
  expandClosesNotes,
  fittedPanelWidths,
  minPanelWidth,
  splitBarWidth,
  type PanelArrangement,
} from './workspaceLayout';

/** How the left panel is shown, for a left panel that adapts to it. */
export interface ShownLeftPanel {
  /** The width it is shown at side by side (the fitted one). */
  width: number;
  arrangement: PanelArrangement;
  /** Whether asking `width` for the left panel leaves it narrow unless the right panel closes. */
  needsRightClosed: (width: number) => boolean;
}

export interface SplitLayoutProps {
  /** The left panel, or a function of how it is shown. */
  leftPanel: ReactNode | ((shown: ShownLeftPanel) => ReactNode);
  centerPanel: ReactNode;
  rightPanel?: ReactNode;
  leftWidth?: number;
  onLeftWidthChange?: (width: number) => void;
}

export { defaultRightWidth, minPanelWidth } from './workspaceLayout';

const barStyle = {
  display: { xs: 'none', md: 'block' },
  width: splitBarWidth,
  height: '100%',
  flexShrink: 0,
  bgcolor: 'divider',
  cursor: 'col-resize',
  transition: 'background-color 0.2s',
  '&:hover, &:active': { bgcolor: 'primary.main' },
} as const;

/** The element's inner width, followed as it changes; null until known. */
function useWidthOf(element: RefObject<HTMLElement | null>): number | null {
  const [width, setWidth] = useState<number | null>(null);
  useLayoutEffect(() => {
    const target = element.current;
    if (!target) return;
    const measure = () => setWidth(target.clientWidth || null);
    measure();
    if (typeof ResizeObserver === 'undefined') {
      window.addEventListener('resize', measure);
      return () => window.removeEventListener('resize', measure);
    }
    const observer = new ResizeObserver(measure);
    observer.observe(target);
    return () => observer.disconnect();
  }, [element]);
  return width;
}

/**
 * Up to three panels side by side: a left panel whose width the user drags,
 * the centre taking what is left, and an optional right panel dragged from
 * its own bar. Side by side, the panels are fitted into the layout's width
 * (the centre keeps its 400 px, the preview gives way first, then the right
 * panel), so none of them reaches past the window. Below the theme's md
 * breakpoint the panels stack.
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
  const root = useRef<HTMLDivElement>(null);
  const available = useWidthOf(root);
  const theme = useTheme();
  const stacked = useMediaQuery(theme.breakpoints.down('md'));

  const effectiveLeft = leftWidth ?? ownLeftWidth;

  // The right panel starts at 320 the first time it is shown, and keeps a dragged width after.
  const effectiveRight = rightWidth === 0 ? defaultRightWidth : rightWidth;
  const fitted = fittedPanelWidths(available, effectiveLeft, hasRight ? effectiveRight : null);

  useEffect(() => {
    if (!draggingLeft && !draggingRight) return;
    const setLeft = (width: number) => {
      if (onLeftWidthChange) onLeftWidthChange(width);
      else setOwnLeftWidth(width);
    };
    const release = () => {
      setDraggingLeft(false);
      setDraggingRight(false);
    };
    const move = (event: MouseEvent) => {
      // A release the page did not see (outside the window) ends the drag at the next move.
      if ((event.buttons & 1) === 0) {
        release();
        return;
      }
      if (draggingLeft) setLeft(Math.max(minPanelWidth, event.clientX));
      else if (draggingRight)
        setRightWidth(Math.max(minPanelWidth, window.innerWidth - event.clientX));
    };
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', release);
    return () => {
      document.removeEventListener('mousemove', move);
      document.removeEventListener('mouseup', release);
    };
  }, [draggingLeft, draggingRight, onLeftWidthChange]);

  const dragging = draggingLeft || draggingRight;
  const shownLeft: ShownLeftPanel = {
    width: fitted.left,
    arrangement: stacked ? 'stacked' : 'side-by-side',
    needsRightClosed: (width) =>
      !stacked && expandClosesNotes(available, width, hasRight ? effectiveRight : null),
  };

  return (
    <Box
      ref={root}
      // While a bar is dragged, frames take no pointer input (workspace.css), so
      // the drag follows the pointer over the framed page and its release is seen.
      className={dragging ? 'split-layout split-layout-dragging' : 'split-layout'}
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
          width: { xs: '100%', md: fitted.left },
          height: { xs: 'auto', md: '100%' },
          overflow: { xs: 'visible', md: 'auto' },
          flexShrink: 0,
          transition: draggingLeft ? 'none' : 'width 0.25s ease-out',
        }}
      >
        {typeof leftPanel === 'function' ? leftPanel(shownLeft) : leftPanel}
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
          minWidth: { md: fitted.centerMin },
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
              maxWidth: { xs: effectiveRight, md: fitted.right ?? effectiveRight },
              width: { md: fitted.right ?? effectiveRight },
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
