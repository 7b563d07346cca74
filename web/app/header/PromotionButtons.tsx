import VideoLibrary from '@mui/icons-material/VideoLibrary';
import Tooltip from '@mui/material/Tooltip';
import useMediaQuery from '@mui/material/useMediaQuery';
import { demoWordsHiddenQuery, promotionShortQuery } from './headerWidths';

interface PromotionButtonsProps {
  onOffer: () => void;
  onDemo: () => void;
}

const offer = '🎉 50% off - First Time!';
const shortOffer = '🎉 50% off';

/**
 * The first-time offer and the product demo, in the bar's right group. Where
 * the bar is narrow their words give way (the offer says only its discount,
 * the demo shows only its icon, named and with its label as a tooltip); the
 * buttons themselves always stay.
 */
export function PromotionButtons({ onOffer, onDemo }: PromotionButtonsProps) {
  const short = useMediaQuery(promotionShortQuery);
  const demoWordsHidden = useMediaQuery(demoWordsHiddenQuery);
  return (
    <>
      {/* The tip describes the button: its name stays the words it shows. */}
      <Tooltip title="Click to upgrade!" describeChild>
        <button type="button" className="promo-banner" onClick={onOffer}>
          {short ? shortOffer : offer}
        </button>
      </Tooltip>
      <Tooltip title={demoWordsHidden ? 'Product Demo' : ''}>
        <button type="button" className="demo-button" aria-label="Product Demo" onClick={onDemo}>
          <VideoLibrary sx={{ fontSize: 24 }} />
          <span className="demo-text-desktop">Product Demo</span>
        </button>
      </Tooltip>
    </>
  );
}
