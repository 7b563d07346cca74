import { describe, expect, it } from 'vitest';
import {
  defaultRightWidth,
  expandClosesNotes,
  expandedPreviewWidth,
  fittedPanelWidths,
  isExpandedWidth,
  previewPaneControls,
  splitBarWidth,
} from './workspaceLayout';

describe('the panels fitted into the layout', () => {
  const total = (fitted: ReturnType<typeof fittedPanelWidths>, center: number) =>
    fitted.left + center + (fitted.right ?? 0) + (fitted.right === null ? 1 : 2) * splitBarWidth;

  it.each([
    // available, asked left, asked right, left, right, centre that is left over
    ['the expanded preview beside the notes at 1440 px', 1440, 864, 320, 712, 320, 400],
    ['the expanded preview beside the notes at 900 px', 900, 540, 320, 200, 292, 400],
    ['the narrow preview beside the notes at 900 px', 900, 400, 320, 200, 292, 400],
    ['the expanded preview beside the notes at 1920 px', 1920, 960, 320, 960, 320, 632],
    ['a notes panel dragged wide at 1440 px', 1440, 400, 1100, 200, 832, 400],
    ['the narrow preview at 1280 px, nothing to fit', 1280, 400, 320, 400, 320, 552],
    ['a preview dragged past the centre, no notes', 1000, 900, null, 596, null, 400],
    ['the expanded preview without notes at 900 px', 900, 540, null, 496, null, 400],
  ] as const)('%s', (_, available, left, right, fittedLeft, fittedRight, center) => {
    const fitted = fittedPanelWidths(available, left, right);
    expect({ left: fitted.left, right: fitted.right }).toEqual({
      left: fittedLeft,
      right: fittedRight,
    });
    expect(fitted.centerMin).toBe(400);
    expect(total(fitted, center)).toBe(available);
  });

  it('every width from 900 px holds the three panels, the centre at its 400 px', () => {
    for (let available = 900; available <= 2560; available += 7)
      for (const left of [200, 400, 540, 864, 960, 1500])
        for (const right of [200, 320, 700, 2000]) {
          const fitted = fittedPanelWidths(available, left, right);
          expect(fitted.left).toBeGreaterThanOrEqual(200);
          expect(fitted.right).toBeGreaterThanOrEqual(200);
          expect(fitted.left + 400 + (fitted.right ?? 0) + 2 * splitBarWidth).toBeLessThanOrEqual(
            available,
          );
        }
  });

  it('a layout narrower than the three minimums squeezes the centre; an unknown width fits nothing', () => {
    expect(fittedPanelWidths(700, 400, 320)).toEqual({ left: 200, right: 200, centerMin: 292 });
    expect(fittedPanelWidths(null, 864, 320)).toEqual({ left: 864, right: 320, centerMin: 400 });
  });
});

describe('isExpandedWidth', () => {
  it.each([
    // [window's layout width, asked preview width, notes pane open, expanded as shown]
    [1440, 864, false, true],
    [1000, 600, true, false],
    [900, 540, true, false],
    [900, 540, false, true],
    [1000, 400, false, false],
  ])(
    'at %i px, a preview asked at %i px (notes open: %s) is expanded: %s',
    (available, asked, notes, expanded) => {
      const shown = fittedPanelWidths(available, asked, notes ? defaultRightWidth : null).left;
      expect(isExpandedWidth(shown)).toBe(expanded);
    },
  );
});

describe('what the expand button does at every width', () => {
  it.each([
    // [layout width, stacked, notes open, wide before, toggle offered, notes closed by expanding]
    [700, true, false, true, false, false],
    [850, true, true, true, false, false],
    [400, true, false, true, false, false],
    [900, false, true, false, true, true],
    [1000, false, true, false, true, true],
    [1100, false, true, false, true, true],
    [1200, false, true, false, true, false],
    [1440, false, true, false, true, false],
    [900, false, false, false, true, false],
  ])(
    'at %i px (stacked: %s, notes open: %s) the pane is wide: %s, offers the toggle: %s, and expanding closes the notes: %s',
    (available, stacked, notes, wide, toggle, closes) => {
      const right = notes ? defaultRightWidth : null;
      const shown = fittedPanelWidths(available, 400, right).left;
      expect(previewPaneControls(stacked ? 'stacked' : 'side-by-side', shown)).toEqual({
        wide,
        toggle,
      });
      const expanded = expandedPreviewWidth(available);
      expect(!stacked && expandClosesNotes(available, expanded, right)).toBe(closes);
      // Side by side, once expanded (the notes closed where they must be), the pane is shown wide.
      if (!stacked) {
        const after = fittedPanelWidths(available, expanded, closes ? null : right).left;
        expect(previewPaneControls('side-by-side', after).wide).toBe(true);
      }
    },
  );
});
